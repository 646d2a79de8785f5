#!/usr/bin/env bash
# Checks the code against the project's scheme, each as an error:
#   format      clang-format (.clang-format) on every C++ file;
#   tidy        every check that .clang-tidy lists over the product code (common, ferrow,
#               installer), tests/.clang-tidy's shorter list over the tests; a function over
#               the cognitive complexity limit fails unless it is named in the exemptions below;
#   layout      no file of ferrow/data, ferrow/journal, ferrow/ops or ferrow/texts includes a
#               header of ferrow/admin, ferrow/web or ferrow/station, nor ferrow/web one of
#               ferrow/admin; ferrow-admin links no station code and the web console no
#               ferrow-admin code (link lines in build/build.ninja);
#   subjects    commit subjects of at most 72 characters, for the commits after 993338f.
# Needs a configured build/ (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/compile_commands.json ] || scripts/build.sh >/dev/null

# Functions over the cognitive complexity limit today, one a line: FILE FUNCTION (a test as
# Suite.Name), then why it may stay for now (or on a # line above). Whoever brings one under
# the limit removes its line; the lint says when a line names nothing over the limit any more.
complexity_exemptions='
'

status=0
fail() {
  echo "lint: $*"
  status=1
}

# --- format
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror || fail "format: run clang-format -i"

# --- tidy
tidy_out=$(mktemp)
trap 'rm -f "$tidy_out"' EXIT
git ls-files 'common/*.cpp' 'ferrow/*.cpp' 'installer/*.cpp' 'tests/*.cpp' |
  xargs -P "$(nproc)" -n 4 clang-tidy -p build --quiet --extra-arg=-Wno-everything \
    --header-filter="^$PWD/(common|ferrow|installer|tests)/" >"$tidy_out" 2>/dev/null || true
# A diagnostic: /path/file.cpp:12:3: warning: function 'Edit' has cognitive complexity ...
# A test's body (TestBody) is named by its TEST line.
# No diagnostic at all is no failure of the grep.
findings=$({ grep -E '^/[^:]+:[0-9]+:[0-9]+: (warning|error): ' "$tidy_out" || true; } | sort -u |
  while IFS= read -r line; do
    file=${line%%:*}
    rel=${file#"$PWD"/}
    if [[ $line == *"[readability-function-cognitive-complexity]" ]]; then
      name=$(sed -n "s/.*function '\([^']*\)' has cognitive.*/\1/p" <<<"$line")
      if [ "$name" = TestBody ]; then
        at=$(cut -d: -f2 <<<"$line")
        name=$(sed -n "${at}s/^[A-Z_]*(\s*\([A-Za-z0-9_]*\),\s*\([A-Za-z0-9_]*\).*/\1.\2/p" "$file")
      fi
      echo "complexity $rel ${name:-?} ${line#"$PWD"/}"
    else
      echo "other - - ${line#"$PWD"/}"
    fi
  done)
exempt_keys=$(awk 'NF >= 2 && $1 !~ /^#/ { print $1 " " $2 }' <<<"$complexity_exemptions")
while read -r kind file name diagnostic; do
  [ -n "$kind" ] || continue
  if [ "$kind" = complexity ] && grep -qxF "$file $name" <<<"$exempt_keys"; then continue; fi
  fail "tidy: $diagnostic"
done <<<"$findings"
while read -r file name; do
  [ -n "$file" ] || continue
  grep -qF "complexity $file $name " <<<"$findings" ||
    fail "tidy: $file $name is under the complexity limit now: remove its exemption in scripts/lint.sh"
done <<<"$exempt_keys"

# --- layout: what every program shares includes nothing of the programs' own rooms (a room
# not there yet has nothing to check).
for room in ferrow/data ferrow/journal ferrow/ops ferrow/texts; do
  [ -d "$room" ] || continue
  hits=$(grep -rnE '^\s*#\s*include\s*[<"]ferrow/(admin|web|station)/' "$room" || true)
  while IFS= read -r hit; do
    [ -z "$hit" ] || fail "layout: $hit: $room includes no header of ferrow/admin, web or station"
  done <<<"$hits"
done
hits=$(grep -rnE '^\s*#\s*include\s*[<"]ferrow/admin/' ferrow/web || true)
while IFS= read -r hit; do
  [ -z "$hit" ] || fail "layout: $hit: ferrow/web includes no header of ferrow/admin (ferrow/texts)"
done <<<"$hits"
# ferrow-admin's link line: the build statement of bin/ferrow-admin and its variables.
admin_link=$(awk '/^build bin\/ferrow-admin:/ { on = 1 } on && /^$/ { exit } on' build/build.ninja)
if [ -z "$admin_link" ]; then
  fail "layout: no link line of ferrow-admin in build/build.ninja"
elif grep -oE 'libferrow_station[^ ]*|liburing[^ ]*' <<<"$admin_link" | sort -u | grep .; then
  fail "layout: ferrow-admin links station code (above); it may link only what admin and web need"
fi
# The web console's link line, as a test of it alone links it.
web_link=$(awk '/^build tests\/ferrow\/web\/ferrow_web_pages_test / { on = 1 } on && /^$/ { exit } on' build/build.ninja)
if [ -z "$web_link" ]; then
  fail "layout: no link line of ferrow_web_pages_test in build/build.ninja"
elif grep -oE 'libferrow_admin[^ ]*|libferrow_headoffice[^ ]*' <<<"$web_link" | sort -u | grep .; then
  fail "layout: the web console links ferrow-admin code (above); it is over ops and texts"
fi

# --- subjects (older commits are history)
if git merge-base --is-ancestor 993338f HEAD 2>/dev/null; then
  long=$(git log --format=%s 993338f..HEAD | awk 'length > 72')
  [ -z "$long" ] || fail "subjects over 72 characters:"$'\n'"$long"
else
  echo "lint: subjects: 993338f is not in this history; not checked"
fi

exit $status
