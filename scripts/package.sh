#!/usr/bin/env bash
# Builds the Debian package ferrow_VERSION_ARCH.deb from what the install rules install:
# a build of the programs alone in build-deb/ (PACKAGE_BUILD_DIR overrides) with Debian's
# build flags, installed under /usr, dependencies from dpkg-shlibdeps. Installs what the
# build needs first (scripts/setup.sh).
# Usage: scripts/package.sh [OUTPUT_DIR]   (default: the build directory); prints the .deb's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2  # standard output carries only the path of the package
build_dir=${PACKAGE_BUILD_DIR:-build-deb}
out_dir=$(realpath -m "${1:-$build_dir}")

# Every time stamp in the package (files, manual pages) is the changelog's date.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
export SOURCE_DATE_EPOCH
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"

# Given on every run, so that a change of the flags rebuilds (CMake reads no CPPFLAGS, where
# _FORTIFY_SOURCE is).
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build_dir" --target ferrow ferrow-admin installer ferrow_docs >/dev/null
mkdir -p "$out_dir"
(cd "$build_dir" && cpack -G DEB -B "$out_dir" >/dev/null)
version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
ls "$out_dir"/ferrow_"$version"_*.deb
