#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) into build-fuzz/.
#   scripts/fuzz.sh smoke           a fixed number of runs of every target (CI)
#   scripts/fuzz.sh TARGET [SECS]   one target for a longer run (default 300 s)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-smoke}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFERROW_FUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzz_all
if [ "$mode" = smoke ]; then
  ctest --test-dir build-fuzz --output-on-failure -L fuzz -j "$(nproc)"
else
  mkdir -p build-fuzz/corpus/"$mode"
  build-fuzz/fuzz/"$mode" -max_total_time="${2:-300}" build-fuzz/corpus/"$mode"
fi
