#!/usr/bin/env bash
# Sets up, builds, writes a demo data set into demo/ and starts the station on it:
# the window when a display is there, the console front-end otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
bin=build/bin
data=${FERROW_DEMO_DIR:-$PWD/demo}
mkdir -p "$data"
if [ ! -x "$bin/ferrow-admin" ]; then
  echo "demo: ferrow-admin is not built yet; the unit tests are: scripts/test.sh" >&2
  exit 1
fi
"$bin/ferrow-admin" --data-dir "$data" demo --force
"$bin/ferrow-admin" --data-dir "$data" list
echo
echo "Data files: $data. Type one of the employee numbers above and press Enter."
if [ -n "${DISPLAY:-}" ]; then
  exec "$bin/ferrow" --data-dir "$data"
fi
echo "No display: starting the console front-end (one number per line, Ctrl-D ends)."
exec "$bin/ferrow" --console --data-dir "$data"
