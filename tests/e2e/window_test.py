#!/usr/bin/env python3
"""End-to-end test of the ferrow window: the real program on a private Xvfb server
(-displayfd picks a free display), keys typed with xdotool as an employee types them, and the
employee file checked afterwards. Set FERROW_SCREENSHOTS=DIR to keep a screenshot of the window
and of the job-type chooser (xwd format) in DIR.

Usage: window_test.py PATH/TO/ferrow
"""

import ctypes
import ctypes.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_data as sd  # noqa: E402

FERROW = None
TIMEOUT = 15.0


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def close_window(display_name, window):
    """Asks the window to close, as a window manager's Close does (WM_DELETE_WINDOW)."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(display_name.encode())
    assert display, f"cannot open {display_name}"
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)


def wait_for(predicate, what):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class WindowOnXvfb(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="ferrow-window-e2e-")
        self.dir = self.tmp.name
        sd.write(self.dir, [sd.record("101", "Ann", "One", {3}),
                            sd.record("102", "Bob", "Two", {2, 5}),
                            sd.record("106", "Dee", "Six", {1})])
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"], pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            self.display = ":" + f.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.dir)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.ferrow = subprocess.Popen([FERROW, "--data-dir", self.dir], env=self.env,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.window = wait_for(lambda: self.find("Vantrel Timeclock for OS/2"),
                               "the punch window")

    def tearDown(self):
        self.ferrow.terminate()
        self.ferrow.communicate(timeout=TIMEOUT)
        self.xvfb.terminate()
        self.xvfb.wait(timeout=TIMEOUT)
        self.tmp.cleanup()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                              text=True, timeout=TIMEOUT).stdout

    def find(self, title):
        ids = self.xdotool("search", "--onlyvisible", "--name", "^" + title + "$").split()
        return ids[0] if ids else None

    def keys(self, window, *keys):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--delay", "20", *keys)

    def screenshot(self, name):
        out = os.environ.get("FERROW_SCREENSHOTS")
        if out and shutil.which("xwd"):
            subprocess.run(["xwd", "-root", "-silent", "-display", self.display,
                            "-out", os.path.join(out, name + ".xwd")], check=True)

    def employee(self, k):
        return sd.read_records(self.dir)[k]

    def test_typing_a_number_and_enter_punches(self):
        self.screenshot("window")
        self.keys(self.window, "1", "0", "1", "Return")
        wait_for(lambda: self.employee(0)[sd.STATUS] == 1, "the clock-in of 101")
        r = self.employee(0)
        self.assertEqual(r[sd.ZONE], 3)
        self.assertEqual(self.employee(1), sd.record("102", "Bob", "Two", {2, 5}))

        # Typed during the station's closing pause (1000 ms): kept, and looked up after it.
        # The job-type chooser: the first zone that can be chosen has the focus; Down moves to
        # the next one (zone 5), Space selects it and Enter confirms.
        self.keys(self.window, "1", "0", "2", "Return")
        chooser = wait_for(lambda: self.find("Please select the Job Type"), "the chooser")
        time.sleep(0.3)
        self.screenshot("chooser")
        self.keys(chooser, "Down", "space", "Return")
        wait_for(lambda: self.employee(1)[sd.STATUS] == 1, "the clock-in of 102")
        self.assertEqual(self.employee(1)[sd.ZONE], 5)
        # Still running, and waiting for the next employee.
        self.assertIsNone(self.ferrow.poll())

    def test_a_number_typed_during_a_punch_is_punched_after_it(self):
        self.keys(self.window, "1", "0", "1", "Return")
        time.sleep(0.3)
        self.keys(self.window, "1", "0", "6", "Return")
        order = []

        def both_in():
            for k, number in ((0, "101"), (2, "106")):
                if self.employee(k)[sd.STATUS] == 1 and number not in order:
                    order.append(number)
            return len(order) == 2
        wait_for(both_in, "the clock-ins of 101 and 106")
        self.assertEqual(order, ["101", "106"])
        self.assertEqual(self.employee(2)[sd.ZONE], 1)

    def test_a_badge_read_twice_files_one_punch(self):
        journal = os.path.join(os.path.dirname(FERROW), "ferrow-admin")
        subprocess.run([journal, "--data-dir", self.dir, "journal", "start"], check=True,
                       capture_output=True, timeout=TIMEOUT)
        self.keys(self.window, "1", "0", "1", "Return")
        time.sleep(0.5)
        self.keys(self.window, "1", "0", "1", "Return")
        refused = wait_for(lambda: [e for e in self.journal_events() if e["event"] == "refused"],
                           "the refusal of the second read")
        self.screenshot("already-clocked-in")  # line 2 reads "Already clocked IN" for 2 s
        self.assertEqual(refused[0]["why"], "repeat")
        time.sleep(3.0)  # the refusal's pauses are over
        events = [e["event"] for e in self.journal_events() if e.get("number") == "101"]
        self.assertEqual(events, ["clock-in", "refused"])
        r = self.employee(0)
        self.assertEqual(r[sd.STATUS], 1)
        self.assertTrue(all(r[sd.pair_zone_offset(s, d)] == 0
                            for s in range(10) for d in range(1, sd.DAYS + 1)))

    def journal_events(self):
        events = []
        directory = os.path.join(self.dir, "journal")
        for name in sorted(os.listdir(directory)):
            if name.endswith(".jsonl"):
                with open(os.path.join(directory, name)) as f:
                    events += [json.loads(line) for line in f if line.strip()]
        return events

    def test_close_ends_a_waiting_station_with_0(self):
        # A close that comes while a punch is under way is refused: the punch finishes.
        self.keys(self.window, "1", "0", "1", "Return")
        wait_for(lambda: self.employee(0)[sd.STATUS] == 1, "the clock-in of 101")
        close_window(self.display, int(self.window))
        time.sleep(2.0)
        self.assertIsNone(self.ferrow.poll())
        close_window(self.display, int(self.window))
        self.assertEqual(self.ferrow.wait(timeout=TIMEOUT), 0)


class StartWithoutWindow(unittest.TestCase):
    """What ferrow says when it cannot open its window, and its informational options."""

    def run_ferrow(self, *args, **env_changes):
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        env.update(env_changes)
        return subprocess.run([FERROW, *args], env=env, capture_output=True, text=True,
                              timeout=TIMEOUT, stdin=subprocess.DEVNULL)

    def test_no_display_suggests_the_console(self):
        cases = [
            ("no display at all", {}),
            ("a display that cannot be opened", {"DISPLAY": ":65000"}),
        ]
        for what, env in cases:
            with self.subTest(what):
                result = self.run_ferrow(**env)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.splitlines()
                self.assertEqual(len([l for l in lines if "ferrow" in l]), 1, result.stderr)
                self.assertIn("--console", result.stderr)
                self.assertNotIn("qt.qpa", result.stderr)

    def test_help_version_and_bad_options(self):
        help_ = self.run_ferrow("--help")
        self.assertEqual(help_.returncode, 0)
        for option in ("--console", "--no-pauses", "--data-dir", "--version", "--repeat-guard",
                       "--chooser-timeout", "--lock-wait", "--kiosk"):
            self.assertIn(option, help_.stdout)
        version = self.run_ferrow("--version")
        self.assertEqual((version.returncode, version.stdout.strip()[:7]), (0, "ferrow "))
        for args in (("--console", "--bogus"), ("--bogus",), ("--consol",)):
            with self.subTest(args=args):
                bad = self.run_ferrow(*args)
                self.assertEqual(bad.returncode, 2, bad.stderr)
                self.assertIn(args[-1], bad.stderr)


if __name__ == "__main__":
    FERROW = sys.argv.pop(1)
    unittest.main()
