#!/usr/bin/env python3
"""A transcript of everything ferrow-admin and its web console show, compared byte for byte
with tests/e2e/golden/admin_transcript.txt: on a fixed data set built by the real programs
(ferrow-admin and a console station, the clock faked by libfaketime, TZ fixed), every command's
command line, exit code, standard output and error, the hashes of employee.dat and tcinit.dat
after each change, and the web console's pages and fixes as a signed-in supervisor sees them.
Any change of what the user sees fails it with a unified diff.

To accept a deliberate change of output, rewrite the golden file and review its diff:
    FERROW_TRANSCRIPT_UPDATE=1 ctest --test-dir build -R e2e_admin_transcript

Only what differs per run or per machine is replaced, each by a named placeholder: the web
console's port (<port>), session tokens (<session>), CSRF tokens (<csrf>), and this machine's
host and user names in journal file names and event authors (<host>, <user>); and the
milliseconds of a journal time are dropped (libfaketime's frozen clock leaves them running).

Usage: admin_transcript_test.py PATH/TO/ferrow PATH/TO/ferrow-admin
"""

import difflib
import getpass
import hashlib
import http.cookiejar
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faked_clock  # noqa: E402

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden",
                      "admin_transcript.txt")
SUPERVISOR = "boss"
PASSWORD = "correct horse battery"
DATA_FILES = ("employee.dat", "tcinit.dat")


def frozen_env(when):
    """ferrow-admin's clock stands still at `when`: every event and page is dated alike on every
    run (libfaketime's absolute form; the "@" form would let the seconds run)."""
    env = faked_clock.faked_env(when)
    env["FAKETIME"] = when
    env.pop("DISPLAY", None)
    return env


class Transcript:
    def __init__(self, ferrow, admin, work):
        self.ferrow, self.admin_path, self.work = ferrow, admin, work
        self.parts = []
        self.replacements = [
            ("admin-" + socket.gethostname(), "admin-<host>"),
            ("admin:" + getpass.getuser(), "admin:<user>"),
        ]

    def normalised(self, text):
        for real, placeholder in self.replacements:
            text = text.replace(real, placeholder)
        return re.sub(r"(\d\d:\d\d:\d\d)\.\d{3}(?=[+-]\d\d:\d\d)", r"\1", text)

    def block(self, title, data):
        """A stream as it was, but visible: CR shown as <CR>, a missing last newline said."""
        text = self.normalised(data.decode("utf-8", "backslashreplace")).replace("\r", "<CR>")
        if not text:
            self.parts.append("--- %s (empty)\n" % title)
            return
        self.parts.append("--- %s\n%s" % (title, text))
        if not text.endswith("\n"):
            self.parts.append("\n\\ no newline at end\n")

    def hashes(self, directory):
        self.parts.append("--- sha256\n")
        for name in DATA_FILES:
            path = os.path.join(self.work, directory, name)
            digest = "(none)"
            if os.path.exists(path):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            self.parts.append("%s %s\n" % (name, digest))

    def note(self, text):
        self.parts.append("\n# %s\n" % text)

    def run(self, program, args, stdin, env):
        return subprocess.run([program, *args], input=stdin, capture_output=True, cwd=self.work,
                              env=env, timeout=60)

    def admin(self, when, *args, data="shop", stdin=None, changes=False):
        args = (["--data-dir", data] if data else []) + list(args)
        result = self.run(self.admin_path, args, stdin or b"", frozen_env(when))
        line = "[%s] $ %s" % (when, shlex.join(["ferrow-admin", *args]))
        if stdin:
            line += "  <<< " + repr(stdin.decode())
        self.parts.append("\n" + line + "\nexit %d\n" % result.returncode)
        self.block("stdout", result.stdout)
        self.block("stderr", result.stderr)
        if changes:
            self.hashes(data)
        return result

    def punch(self, when, typed, data="shop"):
        """A console station at `when` (its clock runs from there), given `typed` lines."""
        env = faked_clock.faked_env(when)
        env.pop("DISPLAY", None)
        args = ["--console", "--no-pauses", "--data-dir", data, "--station", "front"]
        result = self.run(self.ferrow, args, typed.encode(), env)
        self.parts.append("\n[%s] $ %s  <<< %r\nexit %d\n" % (
            when, shlex.join(["ferrow", *args]), typed, result.returncode))
        self.block("stdout", result.stdout)
        self.block("stderr", result.stderr)
        self.hashes(data)

    def file(self, path):
        self.parts.append("\n# the file %s\n" % path)
        with open(os.path.join(self.work, path), "rb") as f:
            self.block("contents", f.read())

    def listing(self, directory):
        names = sorted(os.listdir(os.path.join(self.work, directory)))
        self.parts.append("\n# files in %s\n%s\n" % (directory, "\n".join(names)))

    def text(self):
        return "".join(self.parts)


def build_data(t):
    t.note("A site: zones, employees (a name with a comma and a quote, names in code page 437)")
    at = "2026-03-01 08:00:00"
    t.admin(at, "init", "--zone", "Warehouse", "--zone", "Shipping", "--zone", "Night dock",
            "--reason", "new site", changes=True)
    t.admin(at, "init", "--zone", "Again", changes=True)
    t.admin(at, "zone", "4", "Packing", "--reason", "new line", changes=True)
    t.admin(at, "zone", "11", "Nowhere")
    t.admin(at, "zone", "5", "A name far longer than twenty")
    employees = [("12", "Ann", "Lee", "1"), ("13", 'Jo, "JJ"', "Smith", "1,2"),
                 ("14", "Zoë", "Müller", "2,3"), ("15", "Bo", "Punch", "1"),
                 ("16", "Temp", "Worker", "1,4")]
    for number, first, last, zones in employees:
        t.admin(at, "add", number, "--first", first, "--last", last, "--zones", zones,
                "--reason", "hired", changes=True)
    t.admin(at, "add", "12", "--first", "Dup", "--last", "Licate", "--zones", "1")
    t.admin(at, "add", "17", "--first", "Euro", "--last", "€uro", "--zones", "1")
    t.admin(at, "add", "17", "--first", "No", "--last", "Zone", "--zones", "0")
    t.admin(at, "add", "123456", "--first", "Long", "--last", "Number", "--zones", "1")
    t.admin(at, "add", "17", "--first", "Missing")

    t.note("Punches at the console station over three days: a chooser, a night shift, a "
           "forgotten clock-out")
    for when, typed in (("2026-03-02 07:55:00", "13\n2\n"), ("2026-03-02 08:00:00", "12\n"),
                        ("2026-03-02 09:00:00", "16\n4\n"), ("2026-03-02 11:00:00", "16\n"),
                        ("2026-03-02 15:10:00", "13\n"), ("2026-03-02 16:30:00", "12\n"),
                        ("2026-03-02 22:00:00", "14\n3\n"), ("2026-03-03 04:40:00", "14\n"),
                        ("2026-03-03 09:00:00", "15\n"), ("2026-03-03 10:00:00", "12\n"),
                        ("2026-03-03 10:05:00", "99\n"), ("2026-03-04 06:00:00", "13\n1\n"),
                        ("2026-03-04 08:00:00", "12\n"), ("2026-03-04 12:00:00", "12\n"),
                        ("2026-03-04 12:30:00", "12\n"), ("2026-03-04 14:00:00", "13\n")):
        t.punch(when, typed)

    t.note("Fixes: a forgotten clock-out, a wrong clock-in cleared, edits, a removal, compact")
    at = "2026-03-04 18:00:00"
    t.admin(at, "clock-out", "15", "--at", "17:00", "--date", "03-03", "--reason",
            "forgot to punch out", changes=True)
    t.admin(at, "clock-out", "15", "--at", "17:00", "--date", "03-03")
    t.admin(at, "clock-out", "99", "--at", "17:00")
    t.admin(at, "clock-out", "12", "--at", "25:00")
    t.admin(at, "clear", "12", "--reason", "punched by mistake", changes=True)
    t.admin(at, "clear", "12")
    t.admin(at, "edit", "13", "--last", "Smythe", "--reason", "name change", changes=True)
    t.admin(at, "edit", "12", "--zones", "1,2", "--number", "112", changes=True)
    t.admin(at, "edit", "112", "--number", "12", changes=True)
    t.admin(at, "edit", "12")
    t.admin(at, "edit", "99", "--first", "Nobody")
    t.admin(at, "remove", "16", "--reason", "left the company", changes=True)
    t.admin(at, "remove", "16")
    t.admin(at, "list")
    t.admin(at, "compact", "--reason", "tidy up", changes=True)
    t.admin(at, "list")


REPORTS = [["--from", "03-02", "--to", "03-04"],
           ["--from", "03-02", "--to", "03-04", "--csv"],
           ["--from", "2026-03-02", "--to", "2026-03-04"],
           ["--from", "2026-03-02", "--to", "2026-03-04", "--csv"],
           ["--from", "12-30", "--to", "03-03"],
           ["--from", "2026-03-02", "--to", "2026-03-08", "--by", "week"],
           ["--from", "2026-03-02", "--to", "2026-03-08", "--by", "week", "--overtime-after",
            "10"],
           ["--from", "2026-03-02", "--to", "2026-03-08", "--by", "week", "--overtime-after",
            "10", "--csv", "--totals", "totals.csv"],
           ["--from", "03-02", "--to", "03-04", "--totals", "totals-mmdd.csv"],
           ["--from", "13-45", "--to", "03-04"],
           ["--from", "2026-02-30", "--to", "2026-03-04"],
           ["--from", "2026-03-04", "--to", "2026-03-02"],
           ["--from", "03-02", "--to", "03-04", "--by", "month"],
           ["--from", "03-02", "--to", "03-04", "--overtime-after", "x"],
           ["--from", "03-02", "--to", "03-04", "--site", "north"],
           ["--to", "03-04"]]

HISTORIES = [[], ["13"], ["--csv"], ["14", "--csv"],
             ["--from", "2026-03-03", "--to", "2026-03-03"], ["--from", "2026-03-03"], ["99"],
             ["--from", "03-03"]]


def read_commands(t):
    t.note("Every read command")
    at = "2026-03-05 08:00:00"
    t.admin(at, "zones")
    t.admin(at, "list")
    for number in ("12", "13", "14", "15", "99"):
        t.admin(at, "show", number)
    t.admin(at, "show")
    for args in REPORTS:
        t.admin(at, "report", *args)
    t.file("totals.csv")
    t.file("totals-mmdd.csv")
    for args in HISTORIES:
        t.admin(at, "history", *args)
    t.admin(at, "check")
    t.admin(at, "verify")


def shift_corrections(t):
    t.note("Shift corrections: Ann's forgotten clock-out of 03-03 filed, which resolves its "
           "exception; the shift changed, one filed twice deleted, and refusals")
    at = "2026-03-05 08:10:00"
    t.admin(at, "exceptions")
    t.admin(at, "exceptions", "--csv")
    t.admin(at, "shift", "add", "12", "--date", "03-03", "--in", "10:00", "--out", "18:00",
            "--resolves", "front:12")
    t.admin(at, "shift", "add", "12", "--date", "03-03", "--in", "10:00", "--out", "18:00",
            "--zone", "1", "--resolves", "front:12", "--reason", "left at 18:00", changes=True)
    t.admin(at, "exceptions")
    t.admin(at, "shift", "change", "12", "--date", "2026-03-03", "--slot", "0", "--out", "18:30",
            "--reason", "left at 18:30, not 18:00", changes=True)
    t.admin(at, "shift", "add", "12", "--date", "03-03", "--in", "10:00", "--out", "18:30",
            "--zone", "1", "--reason", "left at 18:30", changes=True)
    t.admin(at, "shift", "delete", "12", "--date", "03-03", "--slot", "1", "--reason",
            "filed twice", changes=True)
    t.admin(at, "shift", "change", "12", "--date", "03-03", "--slot", "4", "--out", "19:00")
    t.admin(at, "shift", "change", "12", "--date", "03-03", "--slot", "0")
    t.admin(at, "shift", "add", "12", "--date", "03-03", "--in", "8.30", "--out", "12:00",
            "--zone", "1")
    t.admin(at, "shift", "add", "12", "--date", "2026-03-06", "--in", "08:00", "--out", "12:00",
            "--zone", "1")
    t.admin(at, "shift", "delete", "12", "--date", "2025-03-03", "--slot", "0")
    t.admin(at, "shift", "delete", "99", "--date", "03-03", "--slot", "0")
    t.admin(at, "show", "12")
    t.admin(at, "report", "--from", "03-02", "--to", "03-04")
    t.admin(at, "report", "--from", "2026-03-02", "--to", "2026-03-04")
    t.admin(at, "history", "12", "--from", "2026-03-05")
    t.admin(at, "exceptions", "--csv")
    t.admin(at, "exceptions", "dismiss", "front:1")
    t.admin(at, "check")
    t.admin(at, "verify")


def other_directories(t):
    t.note("repair: a partial record left by an interrupted add")
    at = "2026-03-05 08:30:00"
    t.admin(at, "init", "--zone", "Warehouse", data="partial", changes=True)
    t.admin(at, "add", "1", "--first", "Al", "--last", "One", "--zones", "1", data="partial",
            changes=True)
    t.admin(at, "repair", data="partial", changes=True)
    with open(os.path.join(t.work, "partial", "employee.dat"), "ab") as f:
        f.write(b"\x03Cut" + bytes(97))
    t.admin(at, "check", data="partial")
    t.admin(at, "list", data="partial")
    t.admin(at, "repair", "--reason", "interrupted add", data="partial", changes=True)
    t.listing("partial")
    t.admin(at, "check", data="partial")
    t.admin(at, "verify", data="partial")

    t.note("journal start in a data directory made without one")
    t.admin(at, "init", "--zone", "Yard", data="plain", changes=True)
    shutil.rmtree(os.path.join(t.work, "plain", "journal"))
    t.admin(at, "add", "7", "--first", "Cy", "--last", "Dee", "--zones", "1", data="plain",
            changes=True)
    t.admin(at, "history", data="plain")
    t.admin(at, "verify", data="plain")
    t.admin(at, "report", "--from", "2026-03-05", "--to", "2026-03-05", data="plain")
    t.admin("2026-03-05 08:31:00", "journal", "start", "--reason", "from now on", data="plain",
            changes=True)
    t.admin("2026-03-05 08:32:00", "journal", "start", data="plain")
    t.admin("2026-03-05 08:33:00", "history", data="plain")
    t.admin("2026-03-05 08:33:00", "verify", data="plain")

    t.note("demo")
    t.admin(at, "demo", data="demo", changes=True)
    t.admin(at, "demo", data="demo")
    t.admin(at, "demo", "--force", "--reason", "fresh", data="demo", changes=True)
    t.admin(at, "list", data="demo")
    t.admin(at, "zones", data="demo")
    t.admin(at, "check", data="demo")
    t.admin(at, "list", data="missing")

    t.note("supervisors")
    t.admin(at, "supervisor", "add", SUPERVISOR, "--password-stdin",
            stdin=(PASSWORD + "\n").encode())
    t.admin(at, "supervisor", "add", "clerk", "--password-stdin", stdin=b"short\n")
    t.admin(at, "supervisor", "add", "clerk", "--password-stdin", stdin=b"clerk password\n")
    t.admin(at, "supervisor", "add", "clerk", "--password-stdin", stdin=b"clerk password\n")
    t.admin(at, "supervisor", "add", "clerk2")
    t.admin(at, "supervisor", "list")
    t.admin(at, "supervisor", "remove", "clerk")
    t.admin(at, "supervisor", "remove", "nobody")
    t.admin(at, "supervisor", "list")

    t.note("PINs: kept as hashes, asked for by the station after the number")
    t.admin(at, "demo", data="pinned", changes=True)
    t.admin(at, "pin", "list", data="pinned")
    t.admin(at, "pin", "set", "101", "--pin-stdin", stdin=b"4711\n", data="pinned")
    t.admin(at, "pin", "set", "101", "--pin-stdin", stdin=b"12\n", data="pinned")
    t.admin(at, "pin", "set", "999", "--pin-stdin", stdin=b"4711\n", data="pinned")
    t.admin(at, "pin", "set", "102", data="pinned")
    t.admin(at, "pin", "list", data="pinned")
    t.punch("2026-03-05 09:00:00", "101\n4712\n101\n4711\n", data="pinned")
    t.admin(at, "pin", "clear", "101", data="pinned")
    t.admin(at, "pin", "clear", "101", data="pinned")
    t.admin(at, "pin", "list", data="pinned")

    t.note("bad usage, the head office's argument errors, the server's")
    for args in ([], ["frobnicate"], ["show", "12", "13"], ["--wait", "-1", "list"],
                 ["sync"], ["sync", "--site", "north"], ["journal"], ["supervisor"],
                 ["report", "--from", "03-02", "--to", "03-04", "--all-sites"],
                 ["serve", "--listen", "nonsense"],
                 ["serve", "--listen", "127.0.0.1:0", "--tls-cert", "missing.pem"]):
        t.admin(at, *args)


HELP_COMMANDS = [[], ["init"], ["zones"], ["zone"], ["add"], ["edit"], ["remove"], ["list"],
                 ["show"], ["clock-out"], ["clear"], ["report"], ["check"], ["compact"],
                 ["history"], ["verify"], ["journal"], ["journal", "start"], ["period"],
                 ["period", "approve"], ["period", "list"], ["period", "reopen"], ["repair"],
                 ["serve"], ["supervisor"], ["supervisor", "add"], ["supervisor", "remove"],
                 ["supervisor", "list"], ["pin"], ["pin", "set"], ["pin", "clear"],
                 ["pin", "list"], ["demo"], ["sync"]]


def help_texts(t):
    t.note("--help of every command")
    for command in HELP_COMMANDS:
        t.admin("2026-03-05 08:00:00", *command, "--help", data=None)


class NoRedirects(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


class Console:
    """A supervisor's exchanges with `ferrow-admin serve`, each answer recorded unfollowed."""

    SHOWN_HEADERS = ("Location", "Content-Type", "Content-Disposition", "Set-Cookie",
                     "Retry-After")

    def __init__(self, t, base):
        self.t, self.base = t, base
        self.opener = urllib.request.build_opener(
            urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()), NoRedirects)
        self.csrf = None

    def normalised(self, text):
        text = text.replace(self.base, "http://127.0.0.1:<port>")
        text = re.sub(r"ferrow_session=[0-9a-f]{64}", "ferrow_session=<session>", text)
        if self.csrf:
            text = text.replace(self.csrf, "<csrf>")
        return text

    def exchange(self, method, path, form=None, with_csrf=True):
        data = None
        shown = ""
        if form is not None:
            form = dict(form)
            if with_csrf and self.csrf:
                form["csrf"] = self.csrf
            data = urllib.parse.urlencode(form).encode()
            shown = "  form " + self.normalised(urllib.parse.urlencode(form))
        request = urllib.request.Request(self.base + path, data=data, method=method)
        try:
            answer = self.opener.open(request, timeout=30)
        except urllib.error.HTTPError as e:
            answer = e
        body = answer.read()
        match = re.search(rb'name="csrf" value="([0-9a-f]+)"', body)
        if match:
            self.csrf = match.group(1).decode()
        t = self.t
        t.parts.append("\n%s %s%s\nstatus %d\n" % (method, path, shown, answer.status))
        for name in self.SHOWN_HEADERS:
            for value in answer.headers.get_all(name) or []:
                t.parts.append("%s: %s\n" % (name, self.normalised(value)))
        if path.startswith("/static/"):
            t.parts.append("--- body sha256 %s\n" % hashlib.sha256(body).hexdigest())
        else:
            t.block("body", self.normalised(body.decode("utf-8", "backslashreplace")).encode())
        return body


WEB_PAGES = ["/now", "/now/rows", "/employees", "/employee?number=12", "/employee?number=13",
             "/employee?number=14", "/employee?number=15", "/employee?number=99", "/timesheets",
             "/timesheets?from=2026-03-02&to=2026-03-04",
             "/timesheets?from=2026-03-02&to=2026-03-08&by=week&overtime=10",
             "/timesheets?from=2026-03-04&to=2026-03-02", "/timesheets?from=03-02&to=03-04",
             "/timesheets.csv?from=2026-03-02&to=2026-03-04",
             "/timesheets.csv?from=2026-03-02&to=2026-03-08&by=week&overtime=10", "/check",
             "/static/style.css", "/static/now.js", "/static/nothing.css", "/supervisors"]


def web_exchanges(t, console):
    console.exchange("GET", "/")
    console.exchange("GET", "/now")
    console.exchange("GET", "/now/rows")
    console.exchange("GET", "/login")
    console.exchange("POST", "/login", {"name": SUPERVISOR, "password": "wrong password"})
    console.exchange("POST", "/login", {"name": SUPERVISOR, "password": PASSWORD})
    console.exchange("GET", "/")
    for path in WEB_PAGES:
        console.exchange("GET", path)
    t.hashes("shop")
    console.exchange("POST", "/employee/clear", {"number": "14", "reason": "no token"},
                     with_csrf=False)
    console.exchange("POST", "/employee/clock-out",
                     {"number": "15", "at": "15:00", "date": "03-04", "reason": ""})
    console.exchange("POST", "/employee/clock-out",
                     {"number": "15", "at": "15:00", "date": "03-04",
                      "reason": "forgot to punch out at the dock"})
    t.hashes("shop")
    console.exchange("POST", "/employee/clear",
                     {"number": "14", "reason": "punched in the wrong zone"})
    t.hashes("shop")
    console.exchange("POST", "/employee/clear", {"number": "14", "reason": "again"})
    console.exchange("GET", "/now")
    console.exchange("GET", "/employee?number=15")
    console.exchange("POST", "/logout", {})
    console.exchange("GET", "/now")


def web_console(t):
    at = "2026-03-05 10:45:00"
    t.note("The web console: employees 14 and 15 clocked in, one forgotten since yesterday")
    t.punch("2026-03-04 18:30:00", "15\n")
    t.punch("2026-03-05 08:45:00", "14\n2\n")
    server = subprocess.Popen([t.admin_path, "--data-dir", "shop", "serve", "--listen",
                               "127.0.0.1:0"], cwd=t.work, env=frozen_env(at),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        first = server.stdout.readline().decode()
        found = re.search(r"at (http://127\.0\.0\.1:\d+)/", first)
        if not found:
            raise RuntimeError("serve did not say where it listens: %r" % first)
        console = Console(t, found.group(1))
        t.parts.append("\n[%s] $ ferrow-admin --data-dir shop serve --listen 127.0.0.1:0\n"
                       % at)
        t.block("stdout (first line)", console.normalised(first).encode())
        web_exchanges(t, console)
    finally:
        server.terminate()
        server.wait(timeout=10)
        faked_clock.forget_process(server.pid)
        server.stdout.close()
    t.note("After the web console's fixes")
    at = "2026-03-05 11:15:00"
    t.admin(at, "history", "--from", "2026-03-05")
    t.admin(at, "report", "--from", "2026-03-02", "--to", "2026-03-05")
    t.admin(at, "verify")
    t.admin(at, "check")


def main():
    ferrow, admin = (os.path.abspath(p) for p in sys.argv[1:3])
    with tempfile.TemporaryDirectory(prefix="ferrow-transcript-") as work:
        t = Transcript(ferrow, admin, work)
        build_data(t)
        read_commands(t)
        shift_corrections(t)
        other_directories(t)
        help_texts(t)
        web_console(t)
        got = t.text()
    if os.environ.get("FERROW_TRANSCRIPT_UPDATE") == "1":
        os.makedirs(os.path.dirname(GOLDEN), exist_ok=True)
        with open(GOLDEN, "w", encoding="utf-8", newline="") as f:
            f.write(got)
        print("rewrote %s (%d lines)" % (GOLDEN, got.count("\n")))
        return 0
    try:
        with open(GOLDEN, encoding="utf-8", newline="") as f:
            expected = f.read()
    except FileNotFoundError:
        print("no golden transcript %s: run with FERROW_TRANSCRIPT_UPDATE=1" % GOLDEN)
        return 1
    if got == expected:
        print("transcript matches %s (%d lines)" % (GOLDEN, got.count("\n")))
        return 0
    sys.stdout.writelines(difflib.unified_diff(
        expected.splitlines(keepends=True), got.splitlines(keepends=True),
        "golden/admin_transcript.txt", "this run"))
    print("\nthe transcript differs from the golden file (FERROW_TRANSCRIPT_UPDATE=1 rewrites "
          "it after a deliberate change)")
    return 1


if __name__ == "__main__":
    sys.exit(main())
