#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, window, end-to-end and browser tests with the
# GCC build, the format and naming check, then short fuzz runs with a clang build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
scripts/lint.sh
scripts/fuzz.sh smoke
