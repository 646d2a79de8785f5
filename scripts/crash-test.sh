#!/usr/bin/env bash
# The long run of the crash test: ferrow-admin's remove, edit, add, compact and shift add, change
# and delete killed with SIGKILL at random moments, TRIALS times each (200 unless given) on a file
# of RECORDS records (3000), each kill followed by check; and a station killed inside a clock-out
# 5 x TRIALS times, each followed by the employee's next punch, then check and verify; and with
# the journal on, ferrow-admin's clock-out, compact and add killed 2 x TRIALS times each (350 at
# most: a work day each within the file's year), each
# followed by the employee's next punch, then check and verify, and at the end the file's report
# compared with the journal's. It prints
# its figures (kills inside the save, shifts doubled, confirmed punches lost). FERROW_CRASH_SEED
# repeats a run. Builds first.
# Usage: scripts/crash-test.sh [TRIALS] [RECORDS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
export FERROW_CRASH_TRIALS=${1:-200} FERROW_CRASH_RECORDS=${2:-3000}
exec build/tests/ferrow/admin/ferrow_admin_crash_test --gtest_filter='CrashTest.*:StationCrashTest.*:ShiftCrashTest.*:JournaledCrashTest.*'
