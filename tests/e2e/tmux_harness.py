"""Driving a terminal program in tmux for end-to-end tests: a private server socket per test
process, one session per pane, the pane read back with capture-pane (as text, or as cells
with the colours they were drawn in), keys sent with send-keys, and the program's exit code
recorded by the shell that started it."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

SOCKET = f"ferrow-e2e-{os.getpid()}"
# Generous: a wait ends as soon as the screen is there, and CI machines can be loaded.
TIMEOUT = 30.0

SGR = re.compile(r"\x1b\[([0-9;]*)m")


def tmux(*args, check=True):
    """One tmux command; a command that does not come back is a failure, not a hang."""
    try:
        done = subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", *args],
                              capture_output=True, text=True, stdin=subprocess.DEVNULL,
                              timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"tmux {' '.join(args)} did not answer in {TIMEOUT} s") from None
    if check and done.returncode != 0:
        raise AssertionError(f"tmux {' '.join(args)} failed: {done.stderr.strip()}")
    return done.stdout


def kill_server():
    tmux("kill-server", check=False)


def keep_server():
    """Keeps the server up between panes: tmux ends its server with its last session, and a
    new session asked for while it is ending fails."""
    if subprocess.run(["tmux", "-L", SOCKET, "has-session", "-t", "keeper"],
                      capture_output=True, timeout=TIMEOUT).returncode != 0:
        tmux("new-session", "-d", "-s", "keeper", "-x", "20", "-y", "5", "sleep 86400")


def run_tests():
    """Runs the calling module's unittest cases on this process's tmux server, then ends the
    server; 0 when every case passed, 1 otherwise (also when tmux is missing)."""
    if shutil.which("tmux") is None:
        print("tmux is not installed (scripts/setup.sh installs it)")
        return 1
    try:
        result = unittest.main(module="__main__", exit=False, verbosity=2).result
    finally:
        kill_server()
    return 0 if result.wasSuccessful() else 1


class Cell:
    def __init__(self, ch, fg, bg, bold, reverse=False):
        self.ch, self.fg, self.bg, self.bold, self.reverse = ch, fg, bg, bold, reverse

    def __repr__(self):
        return (f"{self.ch!r} fg={self.fg} bg={self.bg} bold={self.bold}"
                f"{' reverse' if self.reverse else ''}")


def parse_capture(capture):
    """Captured lines as rows of cells, each with the SGR colour state it was drawn in. The
    state carries over from one line to the next, as capture-pane -e writes it."""
    rows = []
    state = (None, None, False, False)
    for line in capture.split("\n"):
        cells, state = parse_line(line, *state)
        rows.append(cells)
    return rows


def parse_line(line, fg, bg, bold, reverse=False):
    """The cells of one captured line and the SGR state after it (fg, bg, bold, reverse)."""
    cells = []
    pos = 0
    while pos < len(line):
        m = SGR.match(line, pos)
        if m:
            params = [int(p) if p else 0 for p in m.group(1).split(";")]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg, bg, bold, reverse = None, None, False, False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif p == 7:
                    reverse = True
                elif p == 27:
                    reverse = False
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    fg = p
                elif p == 39:
                    fg = None
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    bg = p
                elif p == 49:
                    bg = None
                elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                    if p == 38:
                        fg = ("256", params[i + 2])
                    else:
                        bg = ("256", params[i + 2])
                    i += 2
                i += 1
            pos = m.end()
            continue
        cells.append(Cell(line[pos], fg, bg, bold, reverse))
        pos += 1
    return cells, (fg, bg, bold, reverse)


class Pane:
    """One tmux session running `argv` in `cwd` under a shell that records its exit code and
    then stays, so that the program's last screen can still be read."""

    def __init__(self, name, argv, term="tmux-256color", columns=80, rows=25, env=None,
                 cwd=None):
        self.name = name
        self.dir = tempfile.mkdtemp(prefix="tmux-pane-")
        self.rc_file = os.path.join(self.dir, "rc")
        assignments = " ".join(f"{k}={shlex.quote(v)}" for k, v in (env or {}).items())
        command = " ".join(shlex.quote(a) for a in argv)
        cd = f"cd {shlex.quote(cwd)} && " if cwd else ""
        # The trap keeps the shell alive through a Ctrl-C (the program still gets the signal).
        script = (f'trap "true" INT; {cd}{assignments} TERM={term} {command}; '
                  f'echo $? > {self.rc_file}; exec sleep 600')
        keep_server()
        tmux("new-session", "-d", "-s", name, "-x", str(columns), "-y", str(rows),
             "-e", "LANG=C.UTF-8", "sh", "-c", script)

    def close(self):
        tmux("kill-session", "-t", self.name, check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def text(self):
        return tmux("capture-pane", "-p", "-t", self.name).split("\n")

    def cells(self, row):
        """Row `row` (1-based) as cells."""
        rows = parse_capture(tmux("capture-pane", "-p", "-e", "-t", self.name))
        return rows[row - 1] if row <= len(rows) else []

    def keys(self, *keys):
        tmux("send-keys", "-t", self.name, *keys)

    def resize(self, columns, rows):
        tmux("resize-window", "-t", self.name, "-x", str(columns), "-y", str(rows))

    def info(self, fmt):
        return tmux("display-message", "-p", "-t", self.name, fmt).strip()

    def wait_for(self, predicate, what, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            lines = self.text()
            if predicate(lines):
                return lines
            time.sleep(0.05)
        raise AssertionError(f"timed out waiting for {what}; the pane shows:\n" +
                             "\n".join(self.text()))

    def wait_for_text(self, row, text, timeout=TIMEOUT):
        """Waits for `text` on row `row` (1-based); capture-pane drops trailing spaces, so
        the text's own trailing spaces are not looked for."""
        text = text.rstrip()
        return self.wait_for(lambda lines: len(lines) >= row and text in lines[row - 1],
                             f"{text!r} on row {row}", timeout)

    def wait_for_rows(self, texts, timeout=TIMEOUT):
        """Waits until every row of `texts` (1-based row -> text) shows its text, so that
        checks of a screen never read one that is still being drawn."""
        wanted = {row: text.rstrip() for row, text in texts.items()}
        return self.wait_for(
            lambda lines: all(len(lines) >= row and text in lines[row - 1]
                              for row, text in wanted.items()),
            f"rows {wanted}", timeout)

    def exit_code(self, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self.rc_file):
                with open(self.rc_file) as f:
                    content = f.read().strip()
                if content:
                    return int(content)
            time.sleep(0.05)
        raise AssertionError("the program did not end; the pane shows:\n" +
                             "\n".join(self.text()))

    def running(self):
        return not os.path.exists(self.rc_file)
