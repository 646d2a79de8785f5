#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, window, end-to-end and browser tests with the
# GCC build; the lint (format, clang-tidy, layout, commit subjects); the unit tests built with
# clang under AddressSanitizer and UBSan, the threaded parts' tests under ThreadSanitizer
# (scripts/sanitize.sh); then short fuzz runs with a clang build. Arguments go to the first
# ctest. A test without a time limit of its own is stopped after 10 minutes, so a hang fails
# the run instead of stalling it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --test-dir build --output-on-failure --timeout 600 -j "$(nproc)" "$@"
scripts/lint.sh
scripts/sanitize.sh address
scripts/sanitize.sh thread
scripts/fuzz.sh smoke
