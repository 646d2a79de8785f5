#!/usr/bin/env python3
"""End-to-end test of a forgotten clock-out with the real programs under libfaketime: an
employee clocked in on 12-21 at 08:00 punches on 12-22 at 08:05. The console station and the
window (on a private Xvfb server, through window_test's harness) say "No clock-out since 12-21",
file nothing, clock the employee in at 08:05 and journal a missed-clock-out; a second station
whose own journal file does not hold the clock-in does the same. A night shift (22:00 to 06:00)
and --max-shift 0 are filed as before. ferrow-admin list and show give the open clock-in with its
date, and clock-out without --date refuses a clock-in of an earlier day.

Usage: forgotten_clock_out_test.py PATH/TO/ferrow PATH/TO/ferrow-admin
"""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_data as sd  # noqa: E402
import window_test  # noqa: E402
from faked_clock import faked_env  # noqa: E402

FERROW = None
ADMIN = None
DEC_22 = 334 + 22  # the work day of 12-22


def run_admin(data_dir, when, *args, code=0):
    result = subprocess.run([ADMIN, "--data-dir", data_dir, *args], capture_output=True,
                            text=True, env=faked_env(when), timeout=60)
    assert result.returncode == code, result.stdout + result.stderr
    return result.stdout + result.stderr


def punch(data_dir, when, number, station="front", *options):
    result = sd.run_console(FERROW, data_dir, when, number + "\n", "--no-pauses", "--station",
                            station, *options)
    assert result.returncode == 0, result.stderr
    return result.stdout


def to_the_second(at):
    """A journal time without its milliseconds: the faked clock runs on while a program
    starts, so the part of a second differs from run to run."""
    return re.sub(r"\.\d{3}(?=[+-]\d\d:\d\d$)", "", at)


def no_pair_filed(record):
    return all(record[sd.pair_zone_offset(s, d)] == 0 for s in range(10)
               for d in range(1, sd.DAYS + 1))


class ForgottenClockOutAtTheConsole(unittest.TestCase):
    def setUp(self):
        self.fresh()

    def fresh(self):
        """A data directory of its own: employee 101, the journal on since 12-01."""
        tmp = tempfile.TemporaryDirectory(prefix="ferrow-forgotten-e2e-")
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name
        sd.write(self.dir, [sd.record("101", "Ann", "One", {3})])
        run_admin(self.dir, "2026-12-01 07:00:00", "journal", "start")

    def record(self):
        return sd.read_records(self.dir)[0]

    def test_the_next_morning_nothing_is_filed_and_the_employee_is_in_again(self):
        for station in ("front", "gate"):  # the clock-in's own station, and another one
            with self.subTest(station=station):
                self.fresh()
                punch(self.dir, "2026-12-21 08:00:00", "101")
                out = punch(self.dir, "2026-12-22 08:05:00", "101", station)
                self.assertIn("1: Ann One\n2: No clock-out since 12-21\n"
                              "3: Tell your supervisor\n3: \n2: Clocking IN\n"
                              "2: Clocking IN - Zone #3\n3: Time: 8:8\n", out)
                r = self.record()
                self.assertEqual((r[sd.STATUS], r[sd.ZONE], r[sd.TIMEIN_HIGH],
                                  r[sd.TIMEIN_LOW]), (1, 3, 8, 8))
                self.assertTrue(no_pair_filed(r))
                missed = [e for e in sd.journal_events(self.dir)
                          if e["event"] == "missed-clock-out"][-1]
                self.assertEqual((missed["by"], to_the_second(missed["clock_in_at"]),
                                  missed["hours_open"]),
                                 (station, "2026-12-21T08:00:00+00:00", 24.08))
                self.assertIn("agree", run_admin(self.dir, "2026-12-22 09:00:00", "verify"))

    def test_a_night_shift_and_max_shift_0_are_filed_as_before(self):
        cases = [("night shift", "2026-12-21 22:00:00", "2026-12-22 06:00:00", (), 22, 6),
                 ("--max-shift 0", "2026-12-21 08:00:00", "2026-12-22 08:05:00",
                  ("--max-shift", "0"), 8, 8)]
        for name, clock_in, clock_out, options, in_hour, out_hour in cases:
            with self.subTest(name):
                self.fresh()
                punch(self.dir, clock_in, "101")
                out = punch(self.dir, clock_out, "101", "front", *options)
                self.assertIn("2: Clocking OUT", out)
                self.assertNotIn("No clock-out", out)
                r = self.record()
                self.assertEqual(r[sd.STATUS], 0)
                pair = r[sd.pair_offset(0, DEC_22):sd.pair_offset(0, DEC_22) + 5]
                self.assertEqual((pair[1], pair[3]), (in_hour, out_hour))

    def test_list_show_and_clock_out_give_the_clock_in_its_date(self):
        punch(self.dir, "2026-12-18 17:30:00", "101")
        self.assertIn("in since 12-18 17:30",
                      run_admin(self.dir, "2026-12-19 09:00:00", "list"))
        self.assertIn("Status: in since 12-18 17:30",
                      run_admin(self.dir, "2026-12-19 09:00:00", "show", "101"))
        refused = run_admin(self.dir, "2026-12-19 09:00:00", "clock-out", "101", "--at",
                            "18:00", code=1)
        self.assertIn("12-18", refused)
        self.assertEqual(self.record()[sd.STATUS], 1)
        run_admin(self.dir, "2026-12-19 09:00:00", "clock-out", "101", "--at", "18:00",
                  "--date", "12-18")
        self.assertEqual(self.record()[sd.STATUS], 0)


class ForgottenClockOutInTheWindow(window_test.XvfbStation):
    BUDGET = 30.0  # a second station start and the message's 3 s beside the usual waits

    def test_the_next_morning_the_window_clocks_the_employee_in_again(self):
        # The window of setUp runs on the real clock: it makes way for one on 12-22 at 08:05,
        # after a clock-in of 101 at a console station on 12-21 at 08:00.
        window_test.stop_child(self.ferrow, "ferrow")
        run_admin(self.dir, "2026-12-01 07:00:00", "journal", "start")
        punch(self.dir, "2026-12-21 08:00:00", "101", "gate")
        self.ferrow = window_test.start_child(
            [FERROW, "--data-dir", self.dir, "--station", "front"], self.ferrow_log,
            env=faked_env("2026-12-22 08:05:00", base=self.env))
        self.addCleanup(window_test.stop_child, self.ferrow, "ferrow")
        window = self.wait_for(lambda: self.find("Vantrel Timeclock for OS/2"), "the window")
        started = time.monotonic()
        self.keys(window, "1", "0", "1", "Return")
        missed = self.wait_for(
            lambda: [e for e in sd.journal_events(self.dir) if e["event"] == "missed-clock-out"],
            "the missed clock-out")
        self.assertEqual((missed[0]["by"], to_the_second(missed[0]["clock_in_at"])),
                         ("front", "2026-12-21T08:00:00+00:00"))
        self.screenshot("no-clock-out-since")  # "No clock-out since 12-21" for 3 s
        # The status is written last: the clock-in is whole once it says in.
        def clocked_in():
            r = self.employee(0)
            return (r[sd.STATUS], r[sd.ZONE], r[sd.TIMEIN_HIGH], r[sd.TIMEIN_LOW]) == (1, 3, 8, 8)
        self.wait_for(clocked_in, "the clock-in at 08:05")
        # The new clock-in comes after the 3 s the message is shown.
        self.assertGreater(time.monotonic() - started, 2.5)
        self.assertTrue(no_pair_filed(self.employee(0)))


if __name__ == "__main__":
    FERROW, ADMIN = sys.argv[1], sys.argv[2]
    window_test.FERROW = FERROW
    del sys.argv[1:3]
    unittest.main()
