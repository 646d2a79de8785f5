#!/usr/bin/env bash
# `cmake --install BUILD --prefix DIR` puts every file below DIR (the systemd units and the
# settings too), and the units still name the settings where the configured prefix keeps them.
# Usage: install_prefix_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; exit 1; }
rm -f "$prefix.log"
status=0
while IFS= read -r path; do
  case $path in
    "$prefix"/*) ;;
    *) echo "installed outside the prefix: $path"; status=1 ;;
  esac
done <"$build/install_manifest.txt"
for want in etc/ferrow/sync.conf etc/ferrow/serve.conf lib/systemd/system/ferrow-sync.service \
  bin/ferrow-admin; do
  [ -e "$prefix/$want" ] || { echo "missing below the prefix: $want"; status=1; }
done
configured=$(sed -n 's/^EnvironmentFile=//p' "$prefix/lib/systemd/system/ferrow-sync.service" 2>/dev/null || true)
case $configured in
  /*/ferrow/sync.conf) ;;
  *) echo "the sync unit names its settings as '$configured'"; status=1 ;;
esac
exit $status
