#!/usr/bin/env bash
# Checks the code against the project's scheme: clang-format (.clang-format) and every check
# that .clang-tidy lists (naming, bug-prone, performance), as errors. Needs a configured build/
# (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/compile_commands.json ] || scripts/build.sh >/dev/null
status=0
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror || status=1
git ls-files 'common/*.cpp' 'ferrow/*.cpp' 'installer/*.cpp' |
  xargs -P "$(nproc)" -n 4 clang-tidy -p build --quiet \
    --extra-arg=-Wno-everything --warnings-as-errors='*' \
    --header-filter="^$PWD/(common|ferrow|installer)/" 2>/dev/null || status=1
exit $status
