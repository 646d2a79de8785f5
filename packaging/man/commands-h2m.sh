#!/usr/bin/env bash
# Writes a help2man include section COMMANDS for a program with subcommands: for every
# command that PROGRAM --help lists, its description and its own --help text, without the
# lines that every command's help repeats from the program's.
# Usage: commands-h2m.sh PROGRAM FILE.h2m
set -euo pipefail
program=$1
name=$(basename "$program")
exec >"$2"

main_help=$("$program" --help)
commands=$(sed -n '/^Subcommands:$/,/^$/{/^  [a-z]/s/^  \([^ ]*\).*/\1/p}' <<<"$main_help")
[ -n "$commands" ] || { echo "$name --help lists no subcommands" >&2; exit 1; }
# The common closing lines start after the blank line that ends the list of subcommands.
footer_start=$(sed -n '/^Subcommands:$/,${/^$/{n;p;q}}' <<<"$main_help")

# roff treats a backslash, and a leading dot or quote, as markup.
escape_roff() {
  sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"
}

echo "[COMMANDS]"
echo "Each command tells its own options with \\fB$name\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR:"
# One section per command, and one per subcommand of a command that has its own (headoffice).
describe() {
  local help
  help=$("$program" "$@" --help)
  echo ".SS $*"
  head -n 1 <<<"$help" | escape_roff
  echo ".PP"
  echo ".nf"
  # Up to the common lines, without the blank lines before them.
  tail -n +2 <<<"$help" |
    awk -v stop="$footer_start" '$0 == stop { exit } /^$/ { blanks++; next }
                                 { for (; blanks > 0; blanks--) print ""; print }' | escape_roff
  echo ".fi"
  local sub
  for sub in $(sed -n '/^Subcommands:$/,/^$/{/^  [a-z]/s/^  \([^ ]*\).*/\1/p}' <<<"$help"); do
    describe "$@" "$sub"
  done
}
for command in $commands; do
  describe "$command"
done
