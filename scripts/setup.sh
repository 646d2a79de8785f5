#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the product need.
# Idempotent: apt-get runs only when a package is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev                       # the station window (Widgets, Test, uic, rcc)
  libqt6svg6                         # the SVG icon engine that shows the window icon
  libncurses-dev                     # the installer's terminal
  libcli11-dev                       # ferrow-admin's command line
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev           # fuzz targets (libFuzzer with sanitizers)
  clang-format clang-tidy            # scripts/lint.sh
  tmux faketime xvfb xdotool x11-apps attr  # end-to-end tests
  xauth xfonts-base fonts-dejavu-core
  libssl-dev nlohmann-json3-dev      # the punch journal: SHA-256 chain, JSON lines
  libmicrohttpd-dev libsodium-dev    # the web console: event-driven HTTP(S) server, Argon2id hashes
  libcpp-httplib-dev                 # the web console benchmark's HTTP client
  chromium                           # browser tests of the web console (driven by playwright-core)
  nodejs                             # runs those tests (playwright-core from tests/e2e/web's lock file)
  openssl                            # the self-signed certificate of the console's TLS test
  libpq-dev postgresql               # head-office sync: client library; a real server for its tests
  liburing-dev libfuse3-dev fuse3    # overlapped lookup reads; the network-drive benchmark's file system
  dpkg-dev fakeroot lintian systemd help2man man-db  # the Debian package and its checks
  go-md2man                          # the installer's manual page (it has no --help to read)
  systemd-container                  # the package test boots its scratch root to run the units
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm comes with some builds of nodejs and as a package of its own with Debian's.
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
