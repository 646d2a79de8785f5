#!/usr/bin/env bash
# Configures and builds the product into build/ (BUILD_DIR overrides) with the default compiler
# (GCC). SANITIZE=address or SANITIZE=thread configures a clang build instead, into build-asan/
# (AddressSanitizer and UBSan, and the libFuzzer targets) or build-tsan/ (ThreadSanitizer).
# Extra arguments go to cmake --build (-j N, --target T).
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
[ -n "${CI:-}" ] && werror=ON
options=()
case ${SANITIZE:-} in
  "") build_dir=${BUILD_DIR:-build} ;;
  address) build_dir=${BUILD_DIR:-build-asan}
    options=(-DFERROW_SANITIZE=address,undefined -DFERROW_FUZZ=ON) ;;
  thread) build_dir=${BUILD_DIR:-build-tsan}
    options=(-DFERROW_SANITIZE=thread) ;;
  *) echo "scripts/build.sh: SANITIZE is address or thread, not $SANITIZE" >&2; exit 2 ;;
esac
[ ${#options[@]} -eq 0 ] || options+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERROW_WERROR="$werror" \
  "${options[@]}" >/dev/null
cmake --build "$build_dir" "$@"
