#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh and meets it as an administrator would:
# its contents, lintian, then apt install into a scratch root (an overlay over this machine's
# root in a private mount namespace, so that the maintainer scripts run for real and nothing
# reaches the machine), the installed programs and manual page, systemd-analyze verify, an
# upgrade over itself that keeps the data and the settings, remove, and purge.
# Usage: package_test.sh SOURCE_DIR WORK_DIR   (needs root: exits 77, skipped, without it)
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_equal WHAT ACTUAL EXPECTED
expect_equal() {
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

# What the package holds, and the mode of each file: the programs, desktop entry, icon, manual
# pages, documentation, systemd units and the services' settings.
packaged_files=(
  "-rwxr-xr-x ./usr/bin/ferrow"
  "-rwxr-xr-x ./usr/bin/ferrow-admin"
  "-rwxr-xr-x ./usr/bin/installer"
  "-rw-r--r-- ./usr/share/applications/ferrow.desktop"
  "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/ferrow.svg"
  "-rw-r--r-- ./usr/share/man/man1/ferrow.1.gz"
  "-rw-r--r-- ./usr/share/man/man1/ferrow-admin.1.gz"
  "-rw-r--r-- ./usr/share/man/man1/installer.1.gz"
  "-rw-r--r-- ./usr/share/doc/ferrow/README.md.gz"
  "-rw-r--r-- ./usr/share/doc/ferrow/changelog.gz"
  "-rw-r--r-- ./usr/share/doc/ferrow/copyright"
  "-rw-r--r-- ./usr/share/lintian/overrides/ferrow"
  "-rw-r--r-- ./lib/systemd/system/ferrow-admin-serve.service"
  "-rw-r--r-- ./lib/systemd/system/ferrow-sync.service"
  "-rw-r--r-- ./lib/systemd/system/ferrow-sync.timer"
  "-rw-r--r-- ./etc/ferrow/serve.conf"
  "-rw-r----- ./etc/ferrow/sync.conf"
)
units=(ferrow-admin-serve.service ferrow-sync.service ferrow-sync.timer)
# What both services promise: an unprivileged user of the group, and the sandbox.
service_settings=(User=ferrow Group=ferrow ProtectSystem=strict ReadWritePaths=/var/lib/ferrow
  NoNewPrivileges=yes PrivateTmp=yes)

check_package() {
  local deb=$1 src=$2
  local contents
  contents=$(dpkg-deb --contents "$deb" | awk '{ print $1, $6 }')
  for entry in "${packaged_files[@]}"; do
    grep -qxF -- "$entry" <<<"$contents" || fail "the package lacks $entry"
  done
  dpkg-deb --contents "$deb" | awk '$2 != "root/root" { exit 1 }' || fail "a file not owned by root"

  expect_equal "package version" "$(dpkg-deb --field "$deb" Version)" \
    "$(dpkg-parsechangelog -l "$src/packaging/changelog" -S Version)"
  # dpkg-shlibdeps found what the programs link: the C++ runtime, Qt and ncurses.
  local depends
  depends=$(dpkg-deb --field "$deb" Depends)
  for library in libc6 libstdc++6 libqt6widgets6 libncursesw6; do
    grep -q "\b$library (>= " <<<"$depends" || fail "Depends lacks $library: $depends"
  done
  # The one intended warning is overridden in the package, with its reason.
  lintian --fail-on error,warning "$deb" || fail "lintian found errors or warnings"
}

# in_root COMMAND...: runs a command in the scratch root, with nothing to read.
in_root() {
  chroot "$root" "$@" </dev/null
}

# mode_of PATH: mode, owner and group of a path in the scratch root.
mode_of() {
  in_root stat -c '%A %U:%G' "$1"
}

check_installed() {
  for entry in "${packaged_files[@]}"; do
    [ -f "$root/${entry#* ./}" ] || fail "not installed: /${entry#* ./}"
  done
  in_root getent group ferrow >/dev/null || fail "no group ferrow"
  local shell
  shell=$(in_root getent passwd ferrow | cut -d: -f7)
  expect_equal "the services' user's shell" "$shell" /usr/sbin/nologin
  expect_equal "data directory" "$(mode_of /var/lib/ferrow)" "drwxrwsr-x root:ferrow"
  expect_equal "sync settings" "$(mode_of /etc/ferrow/sync.conf)" "-rw-r----- root:ferrow"

  expect_equal "ferrow --version" "$(in_root ferrow --version)" "ferrow $version"
  in_root ferrow-admin --help | grep -q "^Usage: ferrow-admin" || fail "ferrow-admin --help"
  for page in ferrow ferrow-admin installer; do
    in_root man -P cat "$page" 2>/dev/null | grep -q "^NAME" || fail "man $page shows no page"
  done
  # The page tells every command that the installed program has.
  local admin_page command
  admin_page=$(in_root man -P cat ferrow-admin 2>/dev/null)
  for command in $(in_root ferrow-admin --help | sed -n '/^Subcommands:$/,/^$/s/^  \([a-z-]*\) .*/\1/p'); do
    grep -q "Usage: ferrow-admin $command " <<<"$admin_page" || fail "man ferrow-admin lacks $command"
  done
  grep -q "Usage: ferrow-admin add " <<<"$admin_page" || fail "man ferrow-admin lists no commands"

  # verify passes over a value it cannot parse with a message alone: no message is wanted.
  local verdict
  verdict=$(in_root systemd-analyze verify "${units[@]/#//lib/systemd/system/}" 2>&1) ||
    fail "systemd-analyze verify: $verdict"
  expect_equal "systemd-analyze verify" "$verdict" ""
  for unit in ferrow-admin-serve.service ferrow-sync.service; do
    for setting in "${service_settings[@]}"; do
      grep -qx "$setting" "$root/lib/systemd/system/$unit" || fail "$unit lacks $setting"
    done
  done
  for unit in "${units[@]}"; do
    expect_equal "$unit after install" "$(systemctl --root="$root" is-enabled "$unit" || true)" \
      "$([ "$unit" = ferrow-sync.service ] && echo static || echo disabled)"
  done
}

# as_user USER COMMAND...: runs a command in the scratch root as USER with USER's groups.
as_user() {
  local user=$1
  shift
  chroot "$root" setpriv --reuid="$user" --regid="$user" --init-groups "$@"
}

# The files that no package owns: the data set, made as the README says, and the
# administrator's settings. A station's account in the group punches on it.
make_site_data() {
  as_user ferrow sh -c 'umask 007 && ferrow-admin --data-dir /var/lib/ferrow init --zone Warehouse &&
    ferrow-admin --data-dir /var/lib/ferrow add 12 --first Ann --last Lee --zones 1' >/dev/null
  expect_equal "employee.dat" "$(mode_of /var/lib/ferrow/employee.dat)" "-rw-rw---- ferrow:ferrow"
  in_root useradd --groups ferrow station
  as_user station ferrow --console --no-pauses --data-dir /var/lib/ferrow <<<12 >"$work/punch.log" 2>&1 ||
    fail "the station's account could not punch: $(cat "$work/punch.log")"
  grep -qx "2: Clocking IN" "$work/punch.log" || fail "no clock-in: $(cat "$work/punch.log")"
  echo "FERROW_SYNC_SITE=north-street" >>"$root/etc/ferrow/sync.conf"
  chmod 2770 "$root/var/lib/ferrow"  # the administrator closes it to others
  systemctl --root="$root" enable ferrow-sync.timer 2>/dev/null
}

data_fingerprint() {
  (cd "$root/var/lib/ferrow" && sha256sum employee.dat tcinit.dat)
}

# package_files_left: the package's files and directories still in the scratch root.
package_files_left() {
  for entry in "${packaged_files[@]}" "d ./usr/share/doc/ferrow" "d ./etc/ferrow"; do
    [ ! -e "$root/${entry#* ./}" ] || echo "/${entry#* ./}"
  done
}

scratch_root_cycle() {
  local deb=$1
  cp "$deb" "$root/tmp/ferrow.deb"
  in_root apt-get install -y -q /tmp/ferrow.deb >"$work/apt.log" 2>&1 ||
    fail "apt-get install: $(tail -5 "$work/apt.log")"
  check_installed
  make_site_data
  local data_before
  data_before=$(data_fingerprint)

  in_root dpkg -i /tmp/ferrow.deb >"$work/upgrade.log" 2>&1 ||
    fail "upgrade over itself: $(tail -5 "$work/upgrade.log")"
  expect_equal "data after the upgrade" "$(data_fingerprint)" "$data_before"
  grep -qx "FERROW_SYNC_SITE=north-street" "$root/etc/ferrow/sync.conf" ||
    fail "the upgrade lost the administrator's sync settings"
  expect_equal "sync settings after the upgrade" "$(mode_of /etc/ferrow/sync.conf)" \
    "-rw-r----- root:ferrow"
  expect_equal "data directory after the upgrade" "$(mode_of /var/lib/ferrow)" "drwxrws--- root:ferrow"
  in_root ferrow-admin --data-dir /var/lib/ferrow list | grep -q Ann || fail "list after upgrade"

  in_root dpkg --remove ferrow >"$work/remove.log" 2>&1 || fail "remove: $(cat "$work/remove.log")"
  ! grep -qi warning "$work/remove.log" || fail "remove warned: $(cat "$work/remove.log")"
  expect_equal "files left after remove" "$(package_files_left)" \
    "$(printf '%s\n' /etc/ferrow/serve.conf /etc/ferrow/sync.conf /etc/ferrow)"
  expect_equal "data after remove" "$(data_fingerprint)" "$data_before"

  in_root dpkg --purge ferrow >"$work/purge.log" 2>&1 || fail "purge: $(cat "$work/purge.log")"
  expect_equal "data after purge" "$(data_fingerprint)" "$data_before"
  ! in_root dpkg-statoverride --list /etc/ferrow/sync.conf >/dev/null || fail "purge left the statoverride"
  [ -z "$(find "$root/etc/systemd/system" -name ferrow-sync.timer)" ] || fail "purge left the timer enabled"
  expect_equal "files left after purge" "$(package_files_left)" ""

  # With no data in it, purge removes the data directory too.
  rm -r "$root/var/lib/ferrow"
  in_root dpkg -i /tmp/ferrow.deb >/dev/null 2>&1 || fail "install again"
  in_root dpkg --purge ferrow >/dev/null 2>&1 || fail "purge of an unused install"
  [ ! -e "$root/var/lib/ferrow" ] || fail "purge left an empty /var/lib/ferrow"
}

# In a private mount namespace: the scratch root is an overlay whose upper layer, on a
# tmpfs, catches every write.
in_namespace() {
  local deb=$1
  version=$(dpkg-deb --field "$deb" Version)
  mount -t tmpfs scratch "$work/layers"
  mkdir "$work/layers/upper" "$work/layers/work"
  upper=$work/layers/upper
  root=$work/root
  mount -t overlay overlay -o "lowerdir=/,upperdir=$upper,workdir=$work/layers/work" "$root"
  mount --rbind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  mount -t tmpfs tmp "$root/tmp"
  mount -t tmpfs run "$root/run"  # no systemd running in there: the scripts start nothing
  for dir in /usr/bin/ferrow /var/lib/ferrow /etc/ferrow; do
    [ ! -e "$root$dir" ] || fail "$dir is already on this machine: the scratch root is not clean"
  done
  scratch_root_cycle "$deb"
}

main() {
  local src=$1
  [ "$(id -u)" -eq 0 ] || {
    echo "skipped: installing into a scratch root needs root (mount namespace and chroot)"
    exit 77
  }
  # The package's build directory is kept between runs, so that a run builds only what changed.
  rm -rf "$work/out" "$work/layers" "$work/root"
  mkdir -p "$work/layers" "$work/root"
  local deb
  deb=$(PACKAGE_BUILD_DIR="$work/build" "$src/scripts/package.sh" "$work/out")
  check_package "$deb" "$src"
  unshare --mount --propagation private "$0" --in-namespace "$deb" "$work"
  echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
  echo "Depends: $(dpkg-deb --field "$deb" Depends)"
  echo "package test passed"
}

if [ "$1" = --in-namespace ]; then
  work=$3
  in_namespace "$2"
else
  work=$2
  main "$1"
fi
