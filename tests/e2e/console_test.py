#!/usr/bin/env python3
"""End-to-end test of `ferrow --console` under libfaketime: a clock-in at 22:15 and the clock-out
at 04:30 the next morning, which belongs to the work day of the clock-in. Checks the lines
written and every byte of the employee file afterwards.

Usage: console_test.py PATH/TO/ferrow
"""

import csv
import os
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_data as sd  # noqa: E402
from faked_clock import faked_env, forget_process  # noqa: E402

FERROW = None
MARCH_10 = 31 + 28 + 10  # the work day of 2026-03-10


def run_console(data_dir, when, lines, pauses=False):
    return sd.run_console(FERROW, data_dir, when, lines, *([] if pauses else ["--no-pauses"]))


class ConsoleAcrossFiveAm(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="ferrow-console-e2e-")
        self.dir = self.tmp.name
        self.before = [sd.record("101", "Ann", "One", {3}),
                       sd.record("102", "Bob", "Two", {2, 5}, filler=0xA5)]
        sd.write(self.dir, self.before)

    def tearDown(self):
        self.tmp.cleanup()

    def test_night_shift_is_filed_on_the_day_it_began(self):
        clock_in = run_console(self.dir, "2026-03-10 22:15:00", "101\n")
        self.assertEqual(clock_in.returncode, 0, clock_in.stderr)
        self.assertEqual(clock_in.stdout,
                         "1: Waiting for Input\n"
                         "1: Searching...\n"
                         "1: Ann One\n"
                         "2: Clocking IN\n"
                         "2: Clocking IN - Zone #3\n"
                         "3: Time: 22:25\n"
                         "1: Waiting for Input\n2: \n3: \n")
        expected = [bytearray(r) for r in self.before]
        expected[0][sd.STATUS:sd.STATUS + 4] = bytes([1, 3, 25, 22])
        self.assertEqual(sd.read_records(self.dir), expected)

        clock_out = run_console(self.dir, "2026-03-11 04:30:00", "101\n")
        self.assertEqual(clock_out.returncode, 0, clock_out.stderr)
        self.assertEqual(clock_out.stdout,
                         "1: Waiting for Input\n"
                         "1: Searching...\n"
                         "1: Ann One\n"
                         "2: Clocking OUT\n"
                         "3: Time: 4:50\n"
                         "4: Today 6.25 h \u00b7 Week 6.25 h\n"
                         "1: Waiting for Input\n2: \n3: \n4: \n")
        expected[0][sd.STATUS:sd.STATUS + 4] = bytes(4)
        pair = sd.pair_offset(0, MARCH_10)
        expected[0][pair:pair + 5] = bytes([4, 22, 25, 4, 50])
        expected[0][sd.pair_zone_offset(0, MARCH_10)] = 3
        self.assertEqual(sd.read_records(self.dir), expected)

    def test_chooser_and_real_pauses(self):
        # Zone 5 chosen on the line after the number, with the pauses on.
        result = run_console(self.dir, "2026-03-10 08:00:00", "102\n5\n", pauses=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Bob Two\n  1) N/A\n  2) Shipping\n", result.stdout)
        self.assertIn(" 10) N/A\n2: Clocking IN - Zone #5\n3: Time: 8:0\n", result.stdout)
        self.assertEqual(sd.read_records(self.dir)[1][sd.STATUS:sd.STATUS + 4],
                         bytes([1, 5, 0, 8]))

    def test_badge_scanned_while_the_chooser_waits_is_the_next_punch(self):
        # Bob's chooser is waiting when Ann's badge comes in on the same input.
        result = run_console(self.dir, "2026-03-10 08:00:00", "102\n101\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(" 10) N/A\n"
                      "2: Clock-in cancelled\n"
                      "1: Waiting for Input\n2: \n3: \n"
                      "1: Searching...\n"
                      "1: Ann One\n"
                      "2: Clocking IN\n"
                      "2: Clocking IN - Zone #3\n"
                      "3: Time: 8:0\n"
                      "1: Waiting for Input\n2: \n3: \n", result.stdout)
        expected = [bytearray(r) for r in self.before]
        expected[0][sd.STATUS:sd.STATUS + 4] = bytes([1, 3, 0, 8])
        self.assertEqual(sd.read_records(self.dir), expected)

    def test_hours_after_a_clock_out_match_the_report(self):
        # Ann worked Monday March 9 and the Sunday before (another week); on Tuesday she clocks
        # in at 07:45 and out at 16:20.
        ann = bytearray(self.before[0])
        for day, pair in ((MARCH_10 - 2, (4, 8, 0, 12, 0)), (MARCH_10 - 1, (4, 7, 50, 16, 33))):
            ann[sd.pair_offset(0, day):sd.pair_offset(0, day) + 5] = bytes(pair)
            ann[sd.pair_zone_offset(0, day)] = 3
        sd.write(self.dir, [ann, self.before[1]])
        run_console(self.dir, "2026-03-10 07:45:00", "101\n")
        out = run_console(self.dir, "2026-03-10 16:20:00", "101\n")
        self.assertEqual(out.returncode, 0, out.stderr)
        hours = [line for line in out.stdout.splitlines() if line.startswith("4: T")]
        self.assertEqual(hours, ["4: Today 8.58 h \u00b7 Week 17.41 h"])
        admin = sd.admin_beside(FERROW)

        def reported(first, last):
            totals = os.path.join(self.dir, "totals.csv")
            subprocess.run([admin, "--data-dir", self.dir, "report", "--from", first, "--to",
                            last, "--totals", totals], check=True, capture_output=True,
                           timeout=30)
            with open(totals, newline="") as f:
                return [r["hours"] for r in csv.DictReader(f) if r["number"] == "101"]
        self.assertEqual(reported("03-10", "03-10"), ["8.58"])
        self.assertEqual(reported("03-09", "03-10"), ["17.41"])  # Monday to Tuesday


class ConsoleKilledInAPause(unittest.TestCase):
    """A station killed while the employee reads a confirmed punch has filed that punch."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="ferrow-console-kill-e2e-")
        self.dir = self.tmp.name
        sd.write(self.dir, [sd.record("101", "Ann", "One", {3})])
        subprocess.run([sd.admin_beside(FERROW), "--data-dir", self.dir, "journal", "start"],
                       check=True, capture_output=True, timeout=30)

    def tearDown(self):
        self.tmp.cleanup()

    def test_a_kill_in_the_pause_after_the_time_keeps_the_punch(self):
        env = faked_env("2026-03-10 08:00:00")
        env.pop("DISPLAY", None)
        station = subprocess.Popen([FERROW, "--console", "--data-dir", self.dir],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True, env=env)
        watchdog = threading.Timer(20, station.kill)  # a station that never shows the time
        watchdog.start()
        seen = []
        try:
            station.stdin.write("101\n")
            station.stdin.flush()  # the input stays open: the station would end at its end
            for line in station.stdout:
                seen.append(line)
                if line.startswith("3: Time: "):
                    break
            station.kill()  # within the 1.5 s pause that follows the time
        finally:
            watchdog.cancel()
            station.kill()
            station.wait(timeout=10)
            forget_process(station.pid)
            station.stdout.close()
            station.stdin.close()
        self.assertEqual(seen[-2:], ["2: Clocking IN - Zone #3\n", "3: Time: 8:0\n"])
        self.assertEqual(station.returncode, -signal.SIGKILL)
        self.assertEqual(sd.read_records(self.dir)[0][sd.STATUS:sd.STATUS + 4],
                         bytes([1, 3, 0, 8]))
        punches = [e for e in sd.journal_events(self.dir) if e.get("number") == "101"]
        self.assertEqual([e["event"] for e in punches], ["clock-in"])
        self.assertEqual(punches[0]["zone"], 3)


if __name__ == "__main__":
    FERROW = sys.argv.pop(1)
    unittest.main()
