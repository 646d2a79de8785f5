#!/usr/bin/env bash
# Builds tests with clang under a sanitizer, in a build directory of its own, and runs them:
#   scripts/sanitize.sh address   AddressSanitizer and UBSan: every unit test (build-asan/)
#   scripts/sanitize.sh thread    ThreadSanitizer: the tests of the threaded parts, the read
#                                 queue, the web server and the journal's appender (build-tsan/)
# Only the test programs are built, with what they run (ferrow-admin); a finding ends the test
# that made it with the sanitizer's report. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?usage: scripts/sanitize.sh address|thread [CTEST ARGS...]}
shift
case $kind in
  address) dir=build-asan target=unit_tests labels='^(unit|threads)$' ;;
  thread) dir=build-tsan target=thread_tests labels='^threads$' ;;
  *) echo "scripts/sanitize.sh: address or thread, not $kind" >&2; exit 2 ;;
esac
SANITIZE=$kind scripts/build.sh --target "$target"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir "$dir" --output-on-failure --timeout 600 -L "$labels" -j "$(nproc)" "$@"
