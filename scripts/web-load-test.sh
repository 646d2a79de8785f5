#!/usr/bin/env bash
# The full size of the web console's load test, on loopback only: 1,000 slow and idle
# connections from 100 addresses (127.0.0.2 to 127.0.0.101) while a signed-in supervisor's page
# is answered within a second, then header and body floods; about a minute, and it stops by
# itself. The test command runs a smaller crowd. Builds first.
# Usage: scripts/web-load-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
exec python3 tests/e2e/web_load_test.py build/bin/ferrow-admin --full
