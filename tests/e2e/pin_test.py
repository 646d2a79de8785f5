#!/usr/bin/env python3
"""End-to-end test of PINs: `ferrow-admin pin` on real files, and `ferrow --console` under
libfaketime asking for them: the right PIN punches, a wrong one refuses and writes nothing,
three wrong ones lock the number at a second station too, --require-pin, `pin clear`, the
terminal's echo off for the PIN (in tmux), and the hours line from the journal's real dates
against `ferrow-admin report` for the same day and week.

Usage: pin_test.py PATH/TO/ferrow
"""

import csv
import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_data as sd  # noqa: E402
import tmux_harness as th  # noqa: E402

FERROW = None
PIN = "90817"
MARCH_10 = 31 + 28 + 10  # the work day of 2026-03-10


def run_console(data_dir, when, lines, *options, station="desk"):
    return sd.run_console(FERROW, data_dir, when, lines, "--no-pauses", "--station", station,
                          *options)


class Pins(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="ferrow-pin-e2e-")
        self.dir = self.tmp.name
        bob = sd.record("102", "Bob", "Two", {3}, filler=0xA5)
        old = sd.pair_offset(0, MARCH_10)  # last year's 06:00 to 07:00 under the same day
        bob[old:old + 5] = bytes([4, 6, 0, 7, 0])
        bob[sd.pair_zone_offset(0, MARCH_10)] = 3
        self.before = [sd.record("101", "Ann", "One", {3}), bob]
        sd.write(self.dir, self.before)
        self.admin("journal", "start")
        self.admin("pin", "set", "101", "--pin-stdin", input=PIN + "\n")

    def tearDown(self):
        self.tmp.cleanup()

    def admin(self, *args, input=None, check=True):
        done = subprocess.run([sd.admin_beside(FERROW), "--data-dir", self.dir, *args],
                              input=input, capture_output=True, text=True, timeout=30)
        if check:
            self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def test_admin_keeps_only_a_hash_and_lists_numbers(self):
        pins = os.path.join(self.dir, "pins")
        with open(pins, "rb") as f:
            content = f.read()
        self.assertNotIn(PIN.encode(), content)
        self.assertIn(b"101\t$argon2id$", content)
        self.assertEqual(stat.S_IMODE(os.stat(pins).st_mode), 0o660)
        self.assertEqual(self.admin("pin", "list").stdout, "101\n")
        bad = self.admin("pin", "set", "102", "--pin-stdin", input="12\n", check=False)
        self.assertEqual(bad.returncode, 2)
        self.assertIn("a PIN is 4 to 8 digits", bad.stderr)
        # No terminal and no --pin-stdin: nothing to ask on.
        no_tty = self.admin("pin", "set", "102", input="", check=False)
        self.assertEqual(no_tty.returncode, 2)
        self.assertIn("--pin-stdin", no_tty.stderr)
        self.assertRegex(self.admin("pin", "--help").stdout,
                         r"Subcommands:\n  set .*\n  clear .*\n  list ")
        journal = "".join(json.dumps(e) for e in sd.journal_events(self.dir))
        self.assertIn('"event": "pin-set"', journal)
        self.assertNotIn(PIN, journal)
        self.assertNotIn("argon2", journal)

    def test_right_pin_punches_and_wrong_pin_writes_nothing(self):
        wrong = run_console(self.dir, "2026-03-10 08:00:00", "101\n1234\n")
        self.assertEqual(wrong.returncode, 0, wrong.stderr)
        self.assertEqual(wrong.stdout,
                         "1: Waiting for Input\n1: Searching...\n1: Ann One\n"
                         "2: PIN:\n2: Wrong PIN\n"
                         "1: Waiting for Input\n2: \n3: \n")
        self.assertEqual(sd.read_records(self.dir), [bytes(r) for r in self.before])
        refused = [e for e in sd.journal_events(self.dir) if e["event"] == "refused"]
        self.assertEqual([(e["number"], e["why"]) for e in refused], [("101", "pin")])

        right = run_console(self.dir, "2026-03-10 08:01:00", "101\n" + PIN + "\n")
        self.assertIn("2: PIN:\n2: Clocking IN\n2: Clocking IN - Zone #3\n", right.stdout)
        self.assertEqual(sd.read_records(self.dir)[0][sd.STATUS:sd.STATUS + 4],
                         bytes([1, 3, 1, 8]))
        # Bob has no PIN: he punches as before, and is refused once PINs are required.
        bob = run_console(self.dir, "2026-03-10 08:02:00", "102\n")
        self.assertNotIn("PIN", bob.stdout)
        self.assertIn("2: Clocking IN - Zone #3\n", bob.stdout)
        required = run_console(self.dir, "2026-03-10 09:30:00", "102\n", "--require-pin")
        self.assertIn("2: No PIN set: see your supervisor\n", required.stdout)
        self.assertEqual(sd.read_records(self.dir)[1][sd.STATUS], 1, "still clocked in")
        journal = "".join(json.dumps(e) for e in sd.journal_events(self.dir))
        for secret in (PIN, "1234"):
            self.assertNotIn(secret, journal)

    def test_three_wrong_pins_lock_the_number_at_another_station(self):
        for minute, station in ((0, "front"), (1, "back"), (2, "front")):
            run_console(self.dir, f"2026-03-10 08:0{minute}:00", "101\n0000\n", station=station)
        locked = run_console(self.dir, "2026-03-10 08:03:00", "101\n" + PIN + "\n",
                             station="back")
        # Not asked for a PIN: the right PIN that follows is looked up as a number.
        self.assertIn("1: Ann One\n2: Too many tries: wait\n", locked.stdout)
        self.assertNotIn("2: PIN:", locked.stdout)
        self.assertEqual(sd.read_records(self.dir), [bytes(r) for r in self.before])
        later = run_console(self.dir, "2026-03-10 08:07:00", "101\n" + PIN + "\n",
                            station="back")
        self.assertIn("2: PIN:\n2: Clocking IN\n", later.stdout)
        with open(os.path.join(self.dir, "pin-tries"), "rb") as f:
            self.assertNotIn(b"0000", f.read())

    def test_pin_clear_and_compact(self):
        self.admin("pin", "clear", "101")
        self.assertEqual(self.admin("pin", "list").stdout, "No employee has a PIN.\n")
        out = run_console(self.dir, "2026-03-10 08:00:00", "101\n")
        self.assertNotIn("PIN", out.stdout)
        self.assertIn("2: Clocking IN - Zone #3\n", out.stdout)
        # A removed employee's PIN goes with compact.
        self.admin("pin", "set", "102", "--pin-stdin", input="4444\n")
        self.admin("remove", "102")
        self.assertIn("Dropped the PIN of 1 number", self.admin("compact").stdout)
        self.assertEqual(self.admin("pin", "list").stdout, "No employee has a PIN.\n")

    def test_hours_from_the_journal_match_the_report(self):
        # Bob worked Monday March 9 and works Tuesday March 10 2026 (one ISO week); his record
        # also holds a year-old pair under Tuesday's day number, which the journal knows is
        # not this Tuesday's.
        for day, start, end in ((9, "07:50", "16:33"), (10, "07:45", "16:20")):
            run_console(self.dir, f"2026-03-{day:02} {start}:00", "102\n")
            out = run_console(self.dir, f"2026-03-{day:02} {end}:00", "102\n")
            self.assertEqual(out.returncode, 0, out.stderr)
        hours = [line for line in out.stdout.splitlines() if line.startswith("4: T")]
        totals = os.path.join(self.dir, "totals.csv")

        def reported(first, last):
            self.admin("report", "--from", first, "--to", last, "--totals", totals)
            with open(totals, newline="") as f:
                return [r["hours"] for r in csv.DictReader(f) if r["number"] == "102"]
        today = reported("2026-03-10", "2026-03-10")
        week = reported("2026-03-09", "2026-03-10")
        self.assertEqual(len(today), 1)
        self.assertEqual(hours, [f"4: Today {today[0]} h \u00b7 Week {week[0]} h"])


class PinEchoOff(unittest.TestCase):
    """The console station on a terminal: the PIN typed does not show."""

    def test_the_pin_typed_on_a_terminal_is_not_echoed(self):
        with tempfile.TemporaryDirectory(prefix="ferrow-pin-tty-") as data:
            sd.write(data, [sd.record("101", "Ann", "One", {3})])
            subprocess.run([sd.admin_beside(FERROW), "--data-dir", data, "pin", "set", "101",
                            "--pin-stdin"], input=PIN + "\n", text=True, check=True,
                           capture_output=True, timeout=30)
            pane = th.Pane(f"pin-{os.getpid()}", [FERROW, "--console", "--no-pauses",
                                                  "--data-dir", data])
            try:
                pane.wait_for(lambda lines: any("1: Waiting for Input" in l for l in lines),
                              "the station")
                pane.keys("101", "Enter")
                pane.wait_for(lambda lines: any("2: PIN:" in l for l in lines), "the PIN prompt")
                pane.keys(PIN, "Enter")
                lines = pane.wait_for(
                    lambda lines: any("2: Clocking IN - Zone #3" in l for l in lines),
                    "the clock-in")
                self.assertNotIn(PIN, "\n".join(lines))
                self.assertIn("101", "\n".join(lines), "the number itself is echoed")
                pane.keys("C-d")
                self.assertEqual(pane.exit_code(), 0)
            finally:
                pane.close()


if __name__ == "__main__":
    FERROW = sys.argv.pop(1)
    sys.exit(th.run_tests())
