#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) in build-asan/, the
# build the unit tests run under those sanitizers in (scripts/sanitize.sh address).
#   scripts/fuzz.sh smoke           a fixed number of runs of every target (CI)
#   scripts/fuzz.sh TARGET [SECS]   one target for a longer run (default 300 s), from its seed
#                                   corpus (fuzz/corpus/TARGET/, when it has one)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-smoke}
SANITIZE=address scripts/build.sh --target fuzz_all
if [ "$mode" = smoke ]; then
  ctest --test-dir build-asan --output-on-failure -L fuzz -j "$(nproc)"
else
  mkdir -p build-asan/fuzz/corpus/"$mode"
  seeds=()
  [ -d fuzz/corpus/"$mode" ] && seeds=(fuzz/corpus/"$mode")
  build-asan/fuzz/"$mode" -max_total_time="${2:-300}" build-asan/fuzz/corpus/"$mode" "${seeds[@]}"
fi
