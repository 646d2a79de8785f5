#!/usr/bin/env python3
"""End-to-end test of the ferrow window: the real program on a private Xvfb server
(-displayfd picks a free display), keys typed with xdotool as an employee types them, and the
employee file checked afterwards. Set FERROW_SCREENSHOTS=DIR to keep a screenshot of the window
and of the job-type chooser (xwd format) in DIR.

Every wait is bounded twice: one step by STEP_TIMEOUT and all the waits of one test together
by TEST_BUDGET, so that the whole file ends well within the CTest timeout even on a loaded
machine. Xvfb and ferrow never hold this process's stdout or stderr (CTest waits for those to
close, so a server left running turns any failure into a timeout), are stopped by cleanups
that run also when setUp fails, and die with this process if it is killed.

Usage: window_test.py PATH/TO/ferrow
"""

import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_data as sd  # noqa: E402
import xwd_png  # noqa: E402

FERROW = None
STEP_TIMEOUT = 15.0  # one step: the window appearing, a punch filed, one xdotool call
TEST_BUDGET = 20.0  # every wait of one window test together (about 6 s when all is well)
STOP_GRACE = 5.0  # from SIGTERM to the end of a child before it is killed
CLOSING_PAUSE = 1.0  # the station's pause after a punch, in seconds
PR_SET_PDEATHSIG = 1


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


def die_with_parent():
    """In the child before exec: SIGKILL when the test process ends, also when CTest kills it
    at its timeout, so that no server or station outlives the run."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def start_child(argv, log_path, **kwargs):
    """Starts a child that reads nothing and writes to `log_path`: never to this process's
    stdout or stderr, and never into a pipe that nobody reads until the end."""
    with open(log_path, "wb") as log:
        return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                preexec_fn=die_with_parent, **kwargs)


def stop_child(child, name):
    """SIGTERM, then SIGKILL after STOP_GRACE; a child that needed the SIGKILL is a fault."""
    if child.poll() is not None:
        return
    child.terminate()
    try:
        child.wait(timeout=STOP_GRACE)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        raise AssertionError(f"{name} did not end within {STOP_GRACE} s of SIGTERM")


def read_display(read_fd, xvfb, log_path, deadline):
    """The display number Xvfb writes to its -displayfd once it takes connections, or a
    failure (with what Xvfb said) when it ends first or takes longer than the deadline."""
    received = b""
    with os.fdopen(read_fd, "rb", buffering=0) as pipe:
        while not received.endswith(b"\n"):
            left = deadline - time.monotonic()
            chunk = None
            if left > 0 and select.select([pipe], [], [], left)[0]:
                chunk = pipe.read(64)
            if not chunk:
                with open(log_path, errors="replace") as f:
                    said = f.read().strip()
                state = "running" if xvfb.poll() is None else f"ended with code {xvfb.poll()}"
                raise AssertionError(f"Xvfb ({state}) named no display; it said: {said!r}")
            received += chunk
    return ":" + received.decode().strip()


class XvfbStation(unittest.TestCase):
    """The station on a private Xvfb server of SCREEN, started with OPTIONS."""
    SCREEN = "1024x768x24"
    OPTIONS = ()
    BUDGET = TEST_BUDGET

    def setUp(self):
        self.deadline = time.monotonic() + self.BUDGET
        self.tmp = tempfile.TemporaryDirectory(prefix="ferrow-window-e2e-")
        self.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name
        sd.write(self.dir, [sd.record("101", "Ann", "One", {3}),
                            sd.record("102", "Bob", "Two", {2, 5}),
                            sd.record("106", "Dee", "Six", {1}),
                            sd.record("107", "Eve", "Sev", {4, 6})])
        read_fd, write_fd = os.pipe()
        xvfb_log = os.path.join(self.dir, "xvfb.log")
        # -noreset: by default the server resets whenever its last client leaves (here after
        # every xdotool search until the station connects). On a loaded machine a client that
        # connects during a reset is refused (about 1 in 40 clients; the station then ends
        # with "no display"), and a server that resets once its socket file in /tmp/.X11-unix
        # is gone stops answering. Without resets neither happens.
        try:
            self.xvfb = start_child(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.SCREEN,
                 "-nolisten", "tcp", "-noreset"], xvfb_log, pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        self.addCleanup(stop_child, self.xvfb, "Xvfb")
        self.display = read_display(read_fd, self.xvfb, xvfb_log, self.step_deadline())
        self.env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.dir)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.ferrow_log = os.path.join(self.dir, "ferrow.log")
        self.ferrow = start_child([FERROW, "--data-dir", self.dir, *self.OPTIONS],
                                  self.ferrow_log, env=self.env)
        self.addCleanup(stop_child, self.ferrow, "ferrow")
        self.window = self.wait_for(lambda: self.find("Vantrel Timeclock for OS/2"),
                                    "the punch window")

    def step_deadline(self):
        return min(time.monotonic() + STEP_TIMEOUT, self.deadline)

    def left(self):
        """The time the next step may take (a little at least, so that it fails as a step)."""
        return max(self.step_deadline() - time.monotonic(), 0.1)

    def failure(self, what):
        """What a failed wait says: the step, and the station's state and output."""
        code = self.ferrow.poll()
        state = "still running" if code is None else f"ended with code {code}"
        with open(self.ferrow_log, errors="replace") as f:
            output = f.read()
        return AssertionError(f"gave up waiting for {what} (ferrow {state}; its output: "
                              f"{output.strip() or 'none'!r})")

    def wait_for(self, predicate, what):
        """Polls `predicate` until it holds; fails at the step's deadline, or at once when the
        station has ended, since nothing it shows or files can change after that."""
        deadline = self.step_deadline()
        while time.monotonic() < deadline:
            ended = self.ferrow.poll() is not None
            value = predicate()
            if value:
                return value
            if ended:
                break
            time.sleep(0.05)
        raise self.failure(what)

    def xdotool(self, *args):
        try:
            return subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                                  text=True, stdin=subprocess.DEVNULL,
                                  timeout=self.left()).stdout
        except subprocess.TimeoutExpired:
            raise self.failure("xdotool " + " ".join(args)) from None

    def find(self, title):
        ids = self.xdotool("search", "--onlyvisible", "--name", "^" + title + "$").split()
        return ids[0] if ids else None

    def keys(self, window, *keys):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--delay", "20", *keys)

    def screenshot(self, name):
        out = os.environ.get("FERROW_SCREENSHOTS")
        if out and shutil.which("xwd"):
            xwd = os.path.join(out, name + ".xwd")
            subprocess.run(["xwd", "-root", "-silent", "-display", self.display,
                            "-out", xwd], check=True, timeout=self.left())
            xwd_png.convert(xwd, os.path.join(out, name + ".png"))

    def employee(self, k):
        return sd.read_records(self.dir)[k]



class WindowOnXvfb(XvfbStation):
    def test_typing_a_number_and_enter_punches(self):
        self.screenshot("window")
        self.keys(self.window, "1", "0", "1", "Return")
        self.wait_for(lambda: self.employee(0)[sd.STATUS] == 1, "the clock-in of 101")
        r = self.employee(0)
        self.assertEqual(r[sd.ZONE], 3)
        self.assertEqual(self.employee(1), sd.record("102", "Bob", "Two", {2, 5}))

        # Typed during the punch's pauses (saved before them): kept, and looked up after them.
        # The job-type chooser: the first zone that can be chosen has the focus; Down moves to
        # the next one (zone 5), Space selects it and Enter confirms.
        self.keys(self.window, "1", "0", "2", "Return")
        chooser = self.wait_for(lambda: self.find("Please select the Job Type"), "the chooser")
        time.sleep(0.3)
        self.screenshot("chooser")
        self.keys(chooser, "Down", "space", "Return")
        self.wait_for(lambda: self.employee(1)[sd.STATUS] == 1, "the clock-in of 102")
        self.assertEqual(self.employee(1)[sd.ZONE], 5)
        # Still running, and waiting for the next employee.
        self.assertIsNone(self.ferrow.poll())

    def test_a_number_typed_during_a_punch_is_punched_after_it(self):
        self.keys(self.window, "1", "0", "1", "Return")
        # The clock-in's closing pause runs for CLOSING_PAUSE from the record's rewrite on, and
        # the rewrite came after the last look that did not see it: keys sent within
        # CLOSING_PAUSE of that look are typed during the first punch.
        not_seen = time.monotonic()

        def first_in():
            nonlocal not_seen
            looked = time.monotonic()
            if self.employee(0)[sd.STATUS] == 1:
                return True
            not_seen = looked
            return False
        self.wait_for(first_in, "the clock-in of 101")
        self.xdotool("key", "--delay", "20", "1", "0", "6", "Return")
        typed = time.monotonic() - not_seen
        self.assertLess(typed, CLOSING_PAUSE,
                        f"106 was typed {typed:.2f} s after 101's rewrite: after its pause")
        self.assertEqual(self.employee(2)[sd.STATUS], 0, "106 punched during 101's pause")
        order = []

        def both_in():
            for k, number in ((0, "101"), (2, "106")):
                if self.employee(k)[sd.STATUS] == 1 and number not in order:
                    order.append(number)
            return len(order) == 2
        self.wait_for(both_in, "the clock-ins of 101 and 106")
        self.assertEqual(order, ["101", "106"])
        self.assertEqual(self.employee(2)[sd.ZONE], 1)

    def test_a_badge_read_twice_files_one_punch(self):
        journal = os.path.join(os.path.dirname(FERROW), "ferrow-admin")
        subprocess.run([journal, "--data-dir", self.dir, "journal", "start"], check=True,
                       capture_output=True, timeout=self.left())
        self.keys(self.window, "1", "0", "1", "Return")
        time.sleep(0.5)
        self.keys(self.window, "1", "0", "1", "Return")
        refused = self.wait_for(
            lambda: [e for e in sd.journal_events(self.dir) if e["event"] == "refused"],
            "the refusal of the second read")
        self.screenshot("already-clocked-in")  # line 2 reads "Already clocked IN" for 2 s
        self.assertEqual(refused[0]["why"], "repeat")
        time.sleep(3.0)  # the refusal's pauses are over
        events = [e["event"] for e in sd.journal_events(self.dir) if e.get("number") == "101"]
        self.assertEqual(events, ["clock-in", "refused"])
        r = self.employee(0)
        self.assertEqual(r[sd.STATUS], 1)
        self.assertTrue(all(r[sd.pair_zone_offset(s, d)] == 0
                            for s in range(10) for d in range(1, sd.DAYS + 1)))

    def test_close_ends_a_waiting_station_with_0(self):
        # A close that comes while a punch is under way is refused: the punch finishes.
        self.keys(self.window, "1", "0", "1", "Return")
        self.wait_for(lambda: self.employee(0)[sd.STATUS] == 1, "the clock-in of 101")
        close_window(self.display, int(self.window))
        time.sleep(3.0)  # the punch, saved before its pauses (1.5 s and 1 s), is over
        self.assertIsNone(self.ferrow.poll())
        close_window(self.display, int(self.window))
        self.assertEqual(self.ferrow.wait(timeout=self.left()), 0)

    def test_sigterm_ends_the_station_during_a_pause_and_in_the_chooser(self):
        # A shutdown does not wait for a pause or a dialog, and a chooser it ends files nothing.
        self.keys(self.window, "1", "0", "1", "Return")
        self.wait_for(lambda: self.employee(0)[sd.STATUS] == 1, "the clock-in of 101")
        self.assertIsNone(self.ferrow.poll())  # in the punch's pauses
        self.ferrow.terminate()
        self.assertEqual(self.ferrow.wait(timeout=self.left()), -signal.SIGTERM)

        self.ferrow = start_child([FERROW, "--data-dir", self.dir], self.ferrow_log, env=self.env)
        self.addCleanup(stop_child, self.ferrow, "ferrow")
        window = self.wait_for(lambda: self.find("Vantrel Timeclock for OS/2"), "the window")
        self.keys(window, "1", "0", "2", "Return")
        self.wait_for(lambda: self.find("Please select the Job Type"), "the chooser")
        self.ferrow.terminate()
        self.assertEqual(self.ferrow.wait(timeout=self.left()), -signal.SIGTERM)
        self.assertEqual(self.employee(1), sd.record("102", "Bob", "Two", {2, 5}))


class Kiosk:
    """The kiosk's keypad as it lays it out on a screen of width x height (the sizes for
    800 x 480 times the screen's scale): 1 2 3 / 4 5 6 / 7 8 9 / Erase 0 OK at the right."""
    KEYS = "123456789E0K"  # E: Erase, K: OK

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.scale = min(width / 800, height / 480)
        px = lambda n: int(round(n * self.scale + 1e-9))  # noqa: E731
        self.key, self.gap, margin, band = px(72), px(8), px(14), px(104)
        self.pad_left = width - margin - (3 * self.key + 2 * self.gap)
        self.top = band + margin

    def centre(self, key):
        i = self.KEYS.index(key)
        row, column = divmod(i, 3)
        return (self.pad_left + column * (self.key + self.gap) + self.key // 2,
                self.top + row * (self.key + self.gap) + self.key // 2)


class KioskOnXvfb(XvfbStation):
    """`ferrow --kiosk` on a touch screen's size: the number typed with real pointer clicks on
    the keypad, a clock-in through the chooser, and the chooser left through its Cancel."""
    OPTIONS = ("--kiosk",)
    BUDGET = 40.0  # three punches and the pauses between them: about 12 s when all is well

    def click(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y))
        self.xdotool("click", "1")
        time.sleep(0.05)

    def press(self, layout, keys):
        for key in keys:
            self.click(*layout.centre(key))

    def kiosk_run(self):
        width, height = (int(n) for n in self.SCREEN.split("x")[:2])
        layout = Kiosk(width, height)
        tag = f"kiosk-{width}x{height}"
        self.screenshot(tag + "-waiting")
        # A wrong digit erased, then OK: all by pointer clicks.
        self.press(layout, "107E1K")
        self.wait_for(lambda: self.employee(0)[sd.STATUS] == 1, "the clock-in of 101")
        time.sleep(0.3)
        self.screenshot(tag + "-clocked-in")
        self.assertEqual(self.employee(0)[sd.ZONE], 3)

        # 102 chooses a job type: only zones 2 and 5 are listed; Space picks the first, and
        # Enter is the chooser's OK.
        time.sleep(3.0)  # the punch's pauses are over
        self.press(layout, "102K")
        chooser = self.wait_for(lambda: self.find("Please select the Job Type"), "the chooser")
        time.sleep(0.5)
        self.screenshot(tag + "-chooser")
        self.keys(chooser, "space", "Return")
        self.wait_for(lambda: self.employee(1)[sd.STATUS] == 1, "the clock-in of 102")
        self.assertEqual(self.employee(1)[sd.ZONE], 2)

        # 106... has one zone; 102 again would clock out: a fourth employee's chooser is left
        # through Cancel, clicked at the bottom right of the screen.
        time.sleep(3.0)
        self.press(layout, "107K")
        chooser = self.wait_for(lambda: self.find("Please select the Job Type"), "the chooser")
        time.sleep(0.5)
        self.click(width * 3 // 4, height - layout.gap - layout.key // 2)
        self.wait_for(lambda: not self.find("Please select the Job Type"), "the chooser to close")
        time.sleep(0.3)
        self.screenshot(tag + "-cancelled")
        self.assertEqual(self.employee(3), sd.record("107", "Eve", "Sev", {4, 6}))
        self.assertIsNone(self.ferrow.poll())


class Kiosk800x480(KioskOnXvfb):
    SCREEN = "800x480x24"

    def test_keypad_chooser_and_cancel(self):
        self.kiosk_run()


class Kiosk1280x1024(KioskOnXvfb):
    SCREEN = "1280x1024x24"

    def test_keypad_chooser_and_cancel(self):
        self.kiosk_run()


class KioskPinOnXvfb(KioskOnXvfb):
    """An employee with a PIN types it on the kiosk's keypad after the number, by real pointer
    clicks: a wrong PIN files nothing and counts as a wrong try, the right one clocks in."""
    SCREEN = "800x480x24"
    # The station reads the pins file at each punch, so it may be set once it runs.
    PIN = "4701"  # no key twice in a row: a pointer that does not move sends no motion

    def tries(self):
        path = os.path.join(self.dir, "pin-tries")
        if not os.path.exists(path):
            return ""
        with open(path) as f:
            return f.read()

    def test_pin_typed_on_the_keypad(self):
        admin = os.path.join(os.path.dirname(FERROW), "ferrow-admin")
        subprocess.run([admin, "--data-dir", self.dir, "pin", "set", "106", "--pin-stdin"],
                       input=self.PIN + "\n", text=True, check=True, capture_output=True,
                       timeout=self.left())
        layout = Kiosk(800, 480)
        before = self.employee(2)
        self.press(layout, "106K")
        time.sleep(1.0)  # the lookup has asked for the PIN: the field now takes it, masked
        self.press(layout, "4712")
        self.screenshot("kiosk-pin-typed")
        self.press(layout, "K")
        self.wait_for(lambda: "106\t" in self.tries(), "the wrong PIN counted")
        self.screenshot("kiosk-pin-wrong")
        self.assertEqual(self.employee(2), before)
        time.sleep(3.5)  # the refusal's pauses are over
        self.press(layout, "106K")
        time.sleep(1.0)
        self.press(layout, self.PIN + "K")
        self.wait_for(lambda: self.employee(2)[sd.STATUS] == 1, "the clock-in of 106")
        self.assertEqual(self.employee(2)[sd.ZONE], 1)
        self.assertNotIn(self.PIN, self.tries())
        self.assertIsNone(self.ferrow.poll())


class StartWithoutWindow(unittest.TestCase):
    """What ferrow says when it cannot open its window, and its informational options."""

    def run_ferrow(self, *args, **env_changes):
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        env.update(env_changes)
        return subprocess.run([FERROW, *args], env=env, capture_output=True, text=True,
                              timeout=STEP_TIMEOUT, stdin=subprocess.DEVNULL)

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
                       "--chooser-timeout", "--lock-wait", "--kiosk", "--minutes"):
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
