#!/usr/bin/env bash
# Sets up and builds the product, writes the demo distribution set into DIR (default:
# demo-dist/ here; see scripts/make-dist.sh) and starts the installer on it from floppy
# drive A. Ctrl-F4 inserts the next disk when the installer asks for it. The product is
# installed into DIR/c/FERROW (drive C) or DIR/f/FERROW (network drive F).
set -euo pipefail
# DIR is taken from where the command was given, before the move to the source tree.
dist=""
if [ $# -ge 1 ]; then
  mkdir -p "$1"
  dist=$(cd "$1" && pwd)
fi
cd "$(dirname "$0")/.."
dist=${dist:-$PWD/demo-dist}
scripts/setup.sh
scripts/build.sh
scripts/make-dist.sh "$dist" >/dev/null
cd "$dist/disk1"
INSTALLER_DRIVES="$dist/drives" exec ./installer
