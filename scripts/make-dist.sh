#!/usr/bin/env bash
# Builds a demo distribution set of the product into DIR: three 1.44 MB disks as
# directories and a drive table that mounts them as floppy drive A, with DIR/c as the fixed
# drive C and DIR/f as the network drive F (B is an empty floppy drive):
#
#   disk1/  INSTALL.DAT, the installer
#   disk2/  ferrow (the station), ferrow-admin
#   disk3/  employee.dat, tcinit.dat (demo data from ferrow-admin demo), SETUP (the
#           post-install program: it runs from the disk in the drive when copying ends)
#   drives  the drive table (INSTALLER_DRIVES)
#
# Usage: scripts/make-dist.sh DIR [BIN_DIR]   (BIN_DIR: build/bin; the programs must be built)
# DIR's old disks and drives are replaced.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  sed -n '2,12s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${2:-$root/build/bin}" && pwd)
mkdir -p "$1"
dist=$(cd "$1" && pwd)

for program in installer installer-demo-setup ferrow ferrow-admin; do
  if [ ! -x "$bin/$program" ]; then
    echo "make-dist: $bin/$program is not built (scripts/build.sh builds it)" >&2
    exit 1
  fi
done

rm -rf "$dist/disk1" "$dist/disk2" "$dist/disk3"
mkdir -p "$dist/disk1" "$dist/disk2" "$dist/disk3" "$dist/c" "$dist/f"
cp "$bin/installer" "$dist/disk1/installer"
cp "$bin/installer-demo-setup" "$dist/disk3/SETUP"
cp "$bin/ferrow" "$bin/ferrow-admin" "$dist/disk2/"
"$bin/ferrow-admin" --data-dir "$dist/disk3" demo --force >/dev/null
# The disks carry the data files only: a journal begins at the site that installs them.
rm -rf "$dist/disk3/journal"

# The target needs room for every file of the set, INSTALL.DAT's few bytes included.
space_needed=$(($(cat "$dist"/disk?/* | wc -c) + 1024))

# INSTALL.DAT: eight CR LF lines (footer, title, disks of 3.5" and 5.25" sets, free bytes
# needed, target directory, start command, post-install program).
printf '%s\r\n' \
  "Ferrow Time Clock 1.0" \
  "Ferrow Time Clock Installation" \
  3 \
  3 \
  "$space_needed" \
  FERROW \
  "./ferrow" \
  SETUP >"$dist/disk1/INSTALL.DAT"

# Roots with a space, tab, backslash or '#' are written as octal escapes.
escape() { printf '%s' "$1" | sed -e 's/\\/\\134/g' -e 's/ /\\040/g' -e 's/\t/\\011/g' -e 's/#/\\043/g'; }
cat >"$dist/drives" <<TABLE
# Demo distribution: the disks in floppy drive A (Ctrl-F4 inserts the next one), an
# empty floppy drive B (its root does not exist), a local hard drive C and a network
# drive F. The hard drives are found by counting drives from A up to the first that is
# not a block device, so C needs a B before it.
A:  floppy-1.44M  $(escape "$dist/disk1") $(escape "$dist/disk2") $(escape "$dist/disk3")
B:  floppy-1.44M  $(escape "$dist/no-disk")
C:  fixed         $(escape "$dist/c")
F:  remote        $(escape "$dist/f")
TABLE

echo "Distribution set in $dist (drive table: $dist/drives). Start the installer from drive A:"
echo "  cd $(printf '%q' "$dist/disk1") && INSTALLER_DRIVES=$(printf '%q' "$dist/drives") ./installer"
