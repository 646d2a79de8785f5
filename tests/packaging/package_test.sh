#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh and meets it as an administrator would: its
# contents, lintian, then apt install into a scratch root (an overlay over this machine's root
# in a private mount namespace, so that the maintainer scripts run for real and nothing reaches
# the machine; what the machine holds of the package is hidden from it), the installed programs
# and manual page, systemd-analyze verify, the units run by systemd in the booted scratch root
# (the sync into a PostgreSQL there), an upgrade over itself that keeps the data and the
# settings, remove, and purge.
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

# What the package holds, and the mode of each file: the programs, desktop entry (the station
# and the kiosk), icon, manual pages, documentation, systemd units and the services' settings.
packaged_files=(
  "-rwxr-xr-x ./usr/bin/ferrow"
  "-rwxr-xr-x ./usr/bin/ferrow-admin"
  "-rwxr-xr-x ./usr/bin/ferrow-installer"
  "-rw-r--r-- ./usr/share/applications/ferrow.desktop"
  "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/ferrow.svg"
  "-rw-r--r-- ./usr/share/man/man1/ferrow.1.gz"
  "-rw-r--r-- ./usr/share/man/man1/ferrow-admin.1.gz"
  "-rw-r--r-- ./usr/share/man/man1/ferrow-installer.1.gz"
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
  # A generic name on the system's path is not the package's to take.
  ! grep -qE ' \./usr/(bin/installer|share/man/man1/installer\.1\.gz)$' <<<"$contents" ||
    fail "the package installs the installer as installer, not ferrow-installer"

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
  check_launchers
  in_root ferrow-admin --help | grep -q "^Usage: ferrow-admin" || fail "ferrow-admin --help"
  for page in ferrow ferrow-admin ferrow-installer; do
    in_root man -P cat "$page" 2>/dev/null | grep -q "^NAME" || fail "man $page shows no page"
  done
  in_root man -P cat ferrow-installer 2>/dev/null | grep -qE "^ +ferrow-installer +- copy" ||
    fail "man ferrow-installer does not name ferrow-installer"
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

# The desktop entry starts the station and, as its action, the kiosk; every option they give
# is one the installed station takes.
check_launchers() {
  local entry=$root/usr/share/applications/ferrow.desktop station_help option
  grep -qx "Name=ferrow (kiosk)" "$entry" || fail "the desktop entry offers no kiosk"
  station_help=$(in_root ferrow --help)
  for option in $(sed -n 's/^Exec=//p' "$entry" | grep -o -- '--[a-z-]*' | sort -u); do
    grep -q -- "$option\b" <<<"$station_help" || fail "the desktop entry gives ferrow $option, unknown to it"
  done
  grep -q "^Exec=ferrow --kiosk " "$entry" || fail "the kiosk action does not start the kiosk"
}

# as_user USER COMMAND...: runs a command in the scratch root as USER with USER's groups.
as_user() {
  local user=$1
  shift
  chroot "$root" setpriv --reuid="$user" --regid="$user" --init-groups "$@"
}

# The files that no package owns: the data set, made as the README says. A station's account
# in the group punches on it.
make_site_data() {
  as_user ferrow sh -c 'umask 007 && ferrow-admin --data-dir /var/lib/ferrow init --zone Warehouse &&
    ferrow-admin --data-dir /var/lib/ferrow add 12 --first Ann --last Lee --zones 1' >/dev/null
  expect_equal "employee.dat" "$(mode_of /var/lib/ferrow/employee.dat)" "-rw-rw---- ferrow:ferrow"
  in_root useradd --groups ferrow station
  as_user station ferrow --console --no-pauses --data-dir /var/lib/ferrow <<<12 >"$work/punch.log" 2>&1 ||
    fail "the station's account could not punch: $(cat "$work/punch.log")"
  grep -qx "2: Clocking IN" "$work/punch.log" || fail "no clock-in: $(cat "$work/punch.log")"
  chmod 2770 "$root/var/lib/ferrow"  # the administrator closes it to others
}

# The scratch root booted with systemd (systemd-nspawn, with a network of its own): nothing of
# the package runs until enabled; the web console signs in a supervisor that the user ferrow
# added and shows who is in; the sync service skips its runs until the administrator has filled
# in its settings, then sends the site's journal as the user ferrow (the role PostgreSQL's peer
# sign-in lets it be, bound to the site by headoffice add-site) to a database there; its timer
# starts.
container=""
leader=""

# in_container COMMAND...: runs a command in the booted scratch root, with nothing to read.
in_container() {
  nsenter --target="$leader" --all "$@" </dev/null
}

# in_container_as USER COMMAND...: the same as USER, with standard input.
in_container_as() {
  local user=$1
  shift
  nsenter --target="$leader" --all runuser -u "$user" -- "$@"
}

stop_container() {
  [ -n "$container" ] || return 0
  kill -TERM "$container"  # nspawn halts the container
  wait "$container" || true
  container=""
}

check_services() {
  unmount_chroot_filesystems
  systemd-nspawn --quiet --register=no --keep-unit --link-journal=no --machine="ferrow-test-$$" \
    --private-network --directory="$root" --boot --console=pipe >"$work/boot.log" 2>&1 </dev/null &
  container=$!
  trap stop_container EXIT
  local state=""
  # The container's init is nspawn's child; once its systemd answers, systemctl awaits the
  # end of the boot.
  for _ in $(seq 600); do
    kill -0 "$container" 2>/dev/null || fail "the scratch root did not boot: $(cat "$work/boot.log")"
    leader=$(pgrep -P "$container" || true)
    if [ -n "$leader" ]; then
      state=$(nsenter --target="$leader" --all timeout 180 systemctl is-system-running --wait \
        2>/dev/null </dev/null || true)
      [ "$state" = offline ] || [ -z "$state" ] || break
    fi
    sleep 0.2
  done
  [ "$state" = running ] || [ "$state" = degraded ] || fail "the boot ended $state"
  for unit in ferrow-admin-serve.service ferrow-sync.timer; do
    expect_equal "$unit after boot" "$(in_container systemctl is-active "$unit" || true)" inactive
  done

  check_console
  in_container systemctl start postgresql
  in_container runuser -u postgres -- createuser ferrow
  in_container runuser -u postgres -- createdb payroll
  # The head office's administrator makes the schema and binds the site to the role ferrow.
  local office="host=/var/run/postgresql dbname=payroll"
  in_container runuser -u postgres -- ferrow-admin headoffice init --database "$office" >/dev/null ||
    fail "headoffice init"
  in_container runuser -u postgres -- ferrow-admin headoffice add-site north-street --role ferrow \
    --database "$office" >/dev/null || fail "headoffice add-site"

  # The sync as the package leaves it, and half set up: skipped, saying why, not failed.
  expect_sync_skipped "the settings as installed"
  echo FERROW_SYNC_SITE=north-street >>"$root/etc/ferrow/sync.conf"
  expect_sync_skipped "the site alone"
  echo 'FERROW_SYNC_DATABASE="host=/var/run/postgresql dbname=payroll"' \
    >>"$root/etc/ferrow/sync.conf"
  in_container systemctl start ferrow-sync.service ||
    fail "ferrow-sync.service: $(in_container journalctl -u ferrow-sync.service --no-pager)"
  # Every line of the site's journal (init made it; the station's clock-in is there).
  local journaled sent
  journaled=$(cat "$root"/var/lib/ferrow/journal/*.jsonl | wc -l)
  [ "$journaled" -gt 0 ] || fail "nothing journaled"
  sent=$(in_container runuser -u postgres -- psql -d payroll -Atc \
    "SELECT site || ' ' || count(*) || ' ' || count(*) FILTER (WHERE number = '12')
       FROM ferrow.events GROUP BY site")
  [[ "$sent" =~ ^north-street\ $journaled\ [1-9] ]] ||
    fail "events at the head office: got '$sent', expected north-street, $journaled, some of 12"
  in_container systemctl enable --now ferrow-sync.timer 2>/dev/null
  expect_equal "the timer" "$(in_container systemctl is-active ferrow-sync.timer)" active

  stop_container
  mount_chroot_filesystems
}

# expect_sync_skipped SETTINGS: a start of the sync with SETTINGS in sync.conf is skipped by
# its condition, which tells the administrator what to fill in; the unit has not failed.
expect_sync_skipped() {
  local sync=ferrow-sync.service said_before said
  said_before=$(sync_said_not_set_up)
  in_container systemctl start "$sync" ||
    fail "$sync with $1 failed: $(in_container journalctl -u "$sync" --no-pager)"
  [ "$(in_container systemctl show -P ConditionResult "$sync")" = no ] ||
    fail "$sync with $1 was not skipped: $(in_container systemctl status "$sync")"
  expect_equal "$sync's state with $1" "$(in_container systemctl is-failed "$sync" || true)" inactive
  for _ in $(seq 50); do  # the journal takes the condition's output a moment later
    said=$(sync_said_not_set_up)
    [ "$said" -le "$said_before" ] || return 0
    sleep 0.1
  done
  fail "$sync with $1 did not say why: $(in_container journalctl -u "$sync" --no-pager)"
}

# sync_said_not_set_up: how many times the sync has told that it is not set up.
sync_said_not_set_up() {
  in_container journalctl -u ferrow-sync.service -o cat | grep -cxF "$sync_not_set_up" || true
}
sync_not_set_up="Skipped: fill in FERROW_SYNC_DATABASE and FERROW_SYNC_SITE in /etc/ferrow/sync.conf"

# The web console as its unit runs it, on its default address.
check_console() {
  local console=http://127.0.0.1:8080 status=""
  in_container_as ferrow ferrow-admin --data-dir /var/lib/ferrow supervisor add boss \
    --password-stdin <<<"long enough secret" >/dev/null
  in_container systemctl start ferrow-admin-serve.service ||
    fail "ferrow-admin-serve.service: $(in_container journalctl -u ferrow-admin-serve.service --no-pager)"
  for _ in $(seq 300); do
    status=$(in_container curl -s -o /dev/null -w '%{http_code}' "$console/login" || true)
    [ "$status" = 200 ] && break
    in_container systemctl is-active --quiet ferrow-admin-serve.service ||
      fail "ferrow-admin-serve.service: $(in_container journalctl -u ferrow-admin-serve.service --no-pager)"
    sleep 0.2
  done
  expect_equal "the console's sign-in page" "$status" 200
  local signed_in
  signed_in=$(in_container curl -s -c /tmp/cookies -o /dev/null -w '%{http_code} %{redirect_url}' \
    -d name=boss -d "password=long enough secret" "$console/login")
  expect_equal "sign-in" "$signed_in" "303 $console/now"
  in_container curl -s -b /tmp/cookies "$console/now" | grep -q "Ann Lee" ||
    fail "the console's Now page does not show Ann Lee clocked in"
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

# What the programs and maintainer scripts need in the chroot, and a private /tmp with the
# package in it. No systemd runs in there (until booted), so the scripts start nothing.
mount_chroot_filesystems() {
  mount --rbind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  mount -t tmpfs tmp "$root/tmp"
  mount -t tmpfs run "$root/run"
  cp "$deb" "$root/tmp/ferrow.deb"
}

unmount_chroot_filesystems() {
  umount -R "$root/dev" "$root/proc" "$root/tmp" "$root/run"
}

scratch_root_cycle() {
  in_root apt-get install -y -q /tmp/ferrow.deb >"$work/apt.log" 2>&1 ||
    fail "apt-get install: $(tail -5 "$work/apt.log")"
  check_installed
  make_site_data
  check_services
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

# What the package makes on a machine besides its files: its directories, and the accounts of
# the services and of the test's station. A machine may hold any of them (the package is or was
# installed there, the product was installed from source under /usr/local, or an administrator
# made them): the scratch root hides them.
package_dirs=(/etc/ferrow /usr/share/doc/ferrow /var/lib/ferrow /usr/local/etc/ferrow
  /usr/local/share/doc/ferrow)
accounts=(ferrow station)

# host_package_paths: what of the package this machine holds: the package's directories, the
# files that this package lists, where they are and under /usr/local (where `cmake --install`
# puts them by default: a unit there overrides the package's), the files that the machine's own
# ferrow (installed, or removed with its settings kept) lists, dpkg's records of it, and the
# units' enablement, overrides and drop-ins.
host_package_paths() {
  local path
  {
    printf '%s\n' "${package_dirs[@]}"
    dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print substr($6, 2) }' |
      sed -e p -e 's|^/usr/|/usr/local/|;t' -e 's#^/\(lib\|etc\)/#/usr/local/\1/#;t' -e d
    dpkg-query --listfiles ferrow 2>/dev/null || true
    find /var/lib/dpkg/info -maxdepth 1 -name 'ferrow[.:]*'
    [ ! -d /etc/systemd/system ] || find /etc/systemd/system -name 'ferrow*' -prune
  } | while read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    # Directories that other packages share (/usr/bin, and /lib on a merged /usr) stay; the
    # package's own and the units' drop-in directories go whole.
    if [ -d "$path" ] && [[ " ${package_dirs[*]} " != *" $path "* ]] &&
      [[ "$path" != /etc/systemd/system/?* ]]; then
      continue
    fi
    # Where the machine has it: /lib/systemd/system is /usr/lib/systemd/system on a merged /usr.
    echo "$(realpath "$(dirname "$path")")/$(basename "$path")"
  done | LC_ALL=C sort -u
}

# without_accounts FILE: the lines of an account database (passwd, group, shadow, gshadow,
# subuid, subgid) without the test's accounts, and without them as members of other groups.
without_accounts() {
  awk -F: -v OFS=: -v names="${accounts[*]}" '
    BEGIN { split(names, list, " "); for (i in list) account[list[i]] = 1 }
    $1 in account { next }
    FILENAME ~ /(group|gshadow)$/ {
      for (field = 3; field <= NF; field++) {
        count = split($field, members, ","); kept = ""
        for (m = 1; m <= count; m++) if (!(members[m] in account)) kept = kept (kept == "" ? "" : ",") members[m]
        $field = kept
      }
    }
    { print }' "$1"
}

# without_package_status FILE, without_package_statoverrides FILE: dpkg's status without the
# package; its statoverrides without the package's paths and accounts.
without_package_status() {
  awk 'BEGIN { RS = ""; ORS = "\n\n" } $0 !~ /^Package: ferrow\n/' "$1"
}
without_package_statoverrides() {
  awk -v names="${accounts[*]}" -v dirs="${package_dirs[*]}" '
    BEGIN { split(names, list, " "); for (i in list) account[list[i]] = 1; count = split(dirs, dir, " ") }
    $1 in account || $2 in account { next }
    { for (d = 1; d <= count; d++) if (index($4 "/", dir[d] "/") == 1) next; print }' "$1"
}

# make_layer_dir DIR: DIR and its parents in the hiding layer, with the mode and owner of the
# machine's, which the scratch root shows for them.
make_layer_dir() {
  [ "$1" = / ] || [ -d "$layer$1" ] || {
    make_layer_dir "$(dirname "$1")"
    mkdir "$layer$1"
    chown --reference="$1" "$layer$1"
    chmod --reference="$1" "$layer$1"
  }
}

# replace_in_layer PATH FILTER: PATH in the hiding layer, as FILTER prints it, with the mode and
# owner of the machine's.
replace_in_layer() {
  local path=$1
  [ -f "$path" ] || return 0
  make_layer_dir "$(dirname "$path")"
  cp -p "$path" "$layer$path"
  "$2" "$path" >"$layer$path"  # the copy's mode and owner stay
}

# make_hiding_layer: the layer between the machine's root and the scratch root's writes that
# shows the machine as one that never had the package: a whiteout (overlayfs' character device
# 0:0) over each of its paths, the account databases and dpkg's records without it.
make_hiding_layer() {
  local path parent covered
  local -A hidden=()
  mkdir "$layer"
  while read -r path; do
    # Under a whiteout there is nothing more to hide.
    parent=$path covered=""
    while parent=${parent%/*} && [ -n "$parent" ]; do
      [ -z "${hidden[$parent]:-}" ] || covered=yes
    done
    [ -z "$covered" ] || continue
    make_layer_dir "$(dirname "$path")"
    mknod "$layer$path" c 0 0
    hidden[$path]=yes
  done < <(host_package_paths)
  for path in /etc/passwd /etc/group /etc/shadow /etc/gshadow /etc/subuid /etc/subgid; do
    replace_in_layer "$path" without_accounts
  done
  replace_in_layer /var/lib/dpkg/status without_package_status
  replace_in_layer /var/lib/dpkg/statoverride without_package_statoverrides
  # Making entries changed the directories' times: back to the machine's.
  find "$layer" -mindepth 1 -type d | while read -r path; do
    touch --no-dereference --reference="${path#"$layer"}" "$path"
  done
}

# expect_clean_scratch_root: none of the package shows in the scratch root.
expect_clean_scratch_root() {
  local path account
  while read -r path; do
    if [ -e "$root$path" ] || [ -L "$root$path" ]; then
      fail "the scratch root shows $path of this machine"
    fi
  done < <(host_package_paths)
  for account in "${accounts[@]}"; do
    ! in_root getent passwd "$account" >/dev/null || fail "the scratch root has the user $account"
    ! in_root getent group "$account" >/dev/null || fail "the scratch root has the group $account"
  done
  ! in_root dpkg-query --status ferrow >/dev/null 2>&1 || fail "the scratch root's dpkg knows ferrow"
  [ -z "$(in_root dpkg-statoverride --list '/etc/ferrow/*')" ] ||
    fail "the scratch root has statoverrides in /etc/ferrow"
}

# In a private mount namespace: the scratch root is an overlay of the machine's root, a layer
# that hides what the machine holds of the package, and an upper layer, on a tmpfs, that catches
# every write. Nothing of it reaches the machine.
in_namespace() {
  deb=$1
  version=$(dpkg-deb --field "$deb" Version)
  mount -t tmpfs scratch "$work/layers"
  mkdir "$work/layers/upper" "$work/layers/work"
  upper=$work/layers/upper
  layer=$work/layers/hiding
  make_hiding_layer
  root=$work/root
  mount -t overlay overlay -o "lowerdir=$layer:/,upperdir=$upper,workdir=$work/layers/work" "$root"
  mount -t tmpfs run /run  # nspawn's own, not the machine's
  mount_chroot_filesystems
  expect_clean_scratch_root
  scratch_root_cycle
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
