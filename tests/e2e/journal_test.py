#!/usr/bin/env python3
"""End-to-end test of the journal with the real programs, the clock faked by libfaketime: a
console station punches across the new year and a year back, ferrow-admin reports by full
dates (each day of its own year) and by week with overtime, and verify finds a punch whose
record change was lost in a crash.

Usage: journal_test.py PATH/TO/ferrow PATH/TO/ferrow-admin
"""

import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_data as sd  # noqa: E402
from faked_clock import faked_env  # noqa: E402

FERROW = None
ADMIN = None


class JournalAcrossTheYears(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="ferrow-journal-e2e-")
        self.dir = self.tmp.name
        self.admin("2025-06-01 09:00:00", "init", "--zone", "Warehouse")
        self.admin("2025-06-01 09:00:00", "add", "12", "--first", "Ann", "--last", "Lee",
                   "--zones", "1", "--reason", "new hire")

    def tearDown(self):
        self.tmp.cleanup()

    def admin(self, when, *args, code=0):
        env = faked_env(when)
        # Bytes, so that the CSV's CR LF line ends come through as they are.
        result = subprocess.run([ADMIN, "--data-dir", self.dir, *args], capture_output=True,
                                env=env, timeout=60)
        out, err = result.stdout.decode(), result.stderr.decode()
        self.assertEqual(result.returncode, code, out + err)
        return out

    def punch(self, when, number="12"):
        result = sd.run_console(FERROW, self.dir, when, number + "\n", "--no-pauses",
                                "--station", "front")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("ERROR", result.stdout)

    def shift(self, start, end):
        self.punch(start)
        self.punch(end)

    def test_reports_count_only_their_own_days(self):
        self.shift("2025-12-31 08:00:00", "2025-12-31 16:00:00")  # a year back: 8 hours
        self.shift("2026-12-31 22:00:00", "2027-01-01 02:00:00")  # night shift: 4 hours
        self.shift("2027-01-01 08:00:00", "2027-01-01 12:30:00")  # 4.5 hours
        header = "number,first name,last name,date,zone,zone name,hours,clock_change,removed\r\n"
        self.assertEqual(
            self.admin("2027-01-02 09:00:00", "report", "--from", "2026-12-31", "--to",
                       "2027-01-01", "--csv"),
            header + "12,Ann,Lee,2026-12-31,1,Warehouse,4.00,,\r\n"
            "12,Ann,Lee,2027-01-01,1,Warehouse,4.50,,\r\n")
        self.assertEqual(
            self.admin("2027-01-02 09:00:00", "report", "--from", "2025-12-31", "--to",
                       "2025-12-31", "--csv"),
            header + "12,Ann,Lee,2025-12-31,1,Warehouse,8.00,,\r\n")
        # The employee file has no year: its 12-31 holds both years' shifts.
        self.assertIn("12,Ann,Lee,12-31,1,Warehouse,12.00,,\r\n",
                      self.admin("2027-01-02 09:00:00", "report", "--from", "12-31", "--to",
                                 "12-31", "--csv"))
        self.assertIn("agree", self.admin("2027-01-02 09:00:00", "verify"))
        history = self.admin("2027-01-02 09:00:00", "history", "12")
        self.assertIn("2025-12-31 08:00:00 +00:00 front", history)
        self.assertIn("2027-01-01 02:00:00 +00:00 front", history)

    def test_a_week_with_overtime(self):
        # Monday 2026-12-28 to Friday 2027-01-01, nine hours a day: ISO week 2026-W53.
        for day in ("2026-12-28", "2026-12-29", "2026-12-30", "2026-12-31", "2027-01-01"):
            self.shift(day + " 07:00:00", day + " 16:00:00")
        totals = os.path.join(self.dir, "totals.csv")
        report = self.admin("2027-01-04 09:00:00", "report", "--from", "2026-12-28", "--to",
                            "2027-01-03", "--by", "week", "--overtime-after", "40", "--csv",
                            "--totals", totals)
        self.assertEqual(report,
                         "number,first name,last name,iso_year,iso_week,week_start,zone,"
                         "zone name,hours,punched_hours,paid_hours,overtime_hours,clock_change,"
                         "removed\r\n"
                         "12,Ann,Lee,2026,53,2026-12-28,1,Warehouse,45.00,45.00,45.00,5.00,,\r\n")
        with open(totals, newline="") as f:
            self.assertEqual(f.read(), "number,first name,last name,hours,punched_hours,"
                                       "paid_hours,overtime_hours,removed\r\n"
                                       "12,Ann,Lee,45.00,45.00,45.00,5.00,\r\n")

    def test_a_punch_cut_short_after_its_event_is_finished_by_the_next(self):
        self.shift("2026-03-02 08:00:00", "2026-03-02 16:00:00")
        employees = os.path.join(self.dir, "employee.dat")
        saved = employees + ".saved"
        shutil.copyfile(employees, saved)
        self.punch("2026-03-03 08:00:00")
        shutil.copyfile(saved, employees)  # the clock-in's bytes never reached the file
        out = self.admin("2026-03-03 09:00:00", "verify")
        self.assertIn("Interrupted: record 0 (number 12): the clock-in of ", out)
        self.assertIn("front.jsonl line 3 was journaled and its program stopped", out)
        # The event is the clock-in: the next punch clocks out.
        self.punch("2026-03-03 16:00:00")
        out = self.admin("2026-03-03 17:00:00", "verify")
        self.assertNotIn("Interrupted", out)
        self.assertIn("agree", out)


def at_instant(utc_seconds, tz):
    """The environment for a program whose clock starts at an instant: a local time alone is
    ambiguous in the hour the clock is set back."""
    env = faked_env("2000-01-01 00:00:00", tz=tz)
    env.update(FAKETIME="@%d" % utc_seconds, FAKETIME_FMT="%s")
    return env


def utc(text):
    return int(datetime.datetime.strptime(text, "%Y-%m-%d %H:%M").replace(
        tzinfo=datetime.timezone.utc).timestamp())


class ShiftsAcrossAClockChange(unittest.TestCase):
    """A station in Berlin: each shift counts the time worked between its two punches."""

    TZ = "Europe/Berlin"
    # (what, clock-in and clock-out in UTC, the work date, the clock's difference, check's exit
    # code: the file alone takes a clock difference of 23.50 hours for a mistyped clock-out)
    kCases = [
        ("end of summer time, 01:30 CEST to 02:30 CET", "2026-10-24 23:30", "2026-10-25 01:30",
         "2026-10-24", "1.00", 0),
        ("end of summer time, 02:40 CEST to 02:10 CET", "2026-10-25 00:40", "2026-10-25 01:10",
         "2026-10-24", "23.50", 1),
        ("start of summer time, 01:30 CET to 03:30 CEST", "2026-03-29 00:30", "2026-03-29 01:30",
         "2026-03-28", "2.00", 0),
    ]

    def run_program(self, args, utc_seconds, stdin=None):
        env = at_instant(utc_seconds, self.TZ)
        env.pop("DISPLAY", None)
        # Bytes, so that the CSV's CR LF line ends come through as they are.
        result = subprocess.run(args, input=stdin and stdin.encode(), capture_output=True,
                                env=env, timeout=60)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def admin(self, data_dir, *args, code=0, when="2026-11-02 08:00"):
        returncode, out, err = self.run_program([ADMIN, "--data-dir", data_dir, *args], utc(when))
        self.assertEqual(returncode, code, out + err)
        return out

    def punch(self, data_dir, utc_seconds):
        returncode, out, err = self.run_program(
            [FERROW, "--console", "--no-pauses", "--data-dir", data_dir, "--station", "front"],
            utc_seconds, stdin="12\n")
        self.assertEqual(returncode, 0, err)
        self.assertNotIn("ERROR", out)

    def test_the_journal_counts_real_time_and_marks_the_shift(self):
        for what, start, end, work_date, clock, check_code in self.kCases:
            with self.subTest(what), tempfile.TemporaryDirectory(prefix="ferrow-dst-") as d:
                self.admin(d, "init", "--zone", "Warehouse", when="2026-01-05 08:00")
                self.admin(d, "add", "12", "--first", "Ann", "--last", "Lee", "--zones", "1",
                           when="2026-01-05 08:00")
                self.punch(d, utc(start))
                self.punch(d, utc(end))
                elapsed = "%.2f" % ((utc(end) - utc(start)) / 3600)
                self.assertEqual(
                    self.admin(d, "report", "--from", "2026-03-01", "--to", "2026-10-31", "--csv"),
                    "number,first name,last name,date,zone,zone name,hours,clock_change,removed\r\n"
                    "12,Ann,Lee,%s,1,Warehouse,%s,yes,\r\n" % (work_date, elapsed))
                table = self.admin(d, "report", "--from", work_date, "--to", work_date)
                self.assertIn(elapsed + "~", table)
                self.assertIn("~ a shift across a clock change", table)
                # The file alone holds the clock's difference, and its report says so.
                month_day = work_date[5:]
                by_file = self.admin(d, "report", "--from", month_day, "--to", month_day)
                self.assertIn("The clock changed in work day " + month_day, by_file)
                # check: the shift whose clock times run backwards is the short one it is.
                found = self.admin(d, "check", code=check_code)
                if check_code:
                    self.assertIn("a shift of %s hours across the night the clocks went back"
                                  % elapsed, found)

    def test_a_shift_without_a_clock_change_is_left_unmarked(self):
        with tempfile.TemporaryDirectory(prefix="ferrow-dst-") as d:
            self.admin(d, "init", "--zone", "Warehouse", when="2026-01-05 08:00")
            self.admin(d, "add", "12", "--first", "Ann", "--last", "Lee", "--zones", "1",
                       when="2026-01-05 08:00")
            self.punch(d, utc("2026-10-26 07:00"))
            self.punch(d, utc("2026-10-26 15:30"))
            self.assertEqual(
                self.admin(d, "report", "--from", "2026-10-26", "--to", "2026-10-26", "--csv"),
                "number,first name,last name,date,zone,zone name,hours,clock_change,removed\r\n"
                "12,Ann,Lee,2026-10-26,1,Warehouse,8.50,,\r\n")
            self.assertNotIn("clock changed",
                             self.admin(d, "report", "--from", "10-26", "--to", "10-26"))


if __name__ == "__main__":
    FERROW = sys.argv.pop(1)
    ADMIN = sys.argv.pop(1)
    unittest.main()
