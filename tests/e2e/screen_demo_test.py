#!/usr/bin/env python3
"""End-to-end test of the installer's terminal backend: runs screen-demo in tmux (a private
server socket, 80 x 25 unless a test says otherwise: 80 x 27 where the lines below the
last frame are read) and reads the pane back with
capture-pane -e: text, colours, key codes echoed, the size message of a small terminal, and
the last screen left in the terminal after the program ends.

Usage: screen_demo_test.py PATH/TO/screen-demo
"""

import os
import sys
import tempfile
import unittest

import tmux_harness

DEMO = None


class Pane(tmux_harness.Pane):
    """One tmux session running the demo."""

    def __init__(self, name, term, columns=80, rows=25, env=None):
        super().__init__(name, [DEMO], term=term, columns=columns, rows=rows, env=env)

    def demo_pid(self):
        shell = self.info("#{pane_pid}")
        with open(f"/proc/{shell}/task/{shell}/children") as f:
            return int(f.read().split()[0])


class ScreenDemoTest(unittest.TestCase):
    def start(self, term="tmux-256color", columns=80, rows=25, env=None):
        pane = Pane(f"s{len(self._panes)}", term, columns, rows, env)
        self._panes.append(pane)
        return pane

    def setUp(self):
        self._panes = []

    def tearDown(self):
        for pane in self._panes:
            pane.close()

    def key_row(self, pane, code):
        return pane.wait_for_text(16, f"Key: {code}")

    def test_text_and_colours_with_16_colours(self):
        pane = self.start("tmux-256color")
        lines = pane.wait_for_rows({1: "Screen demo", 9: "└─"})
        self.assertEqual(lines[2][2], "┌")
        self.assertEqual(lines[2][41], "╔")
        self.assertIn("───Single line───", lines[2])
        self.assertEqual(lines[8][2:4], "└─")
        self.assertEqual(lines[8][76], "╝")
        self.assertIn("☺ ♥ ░▒▓█ ¢ ß", lines[5])

        title = pane.cells(1)
        self.assertEqual((title[34].ch, title[34].fg, title[34].bg), ("S", 93, 44))  # 30
        box1 = pane.cells(3)
        self.assertEqual((box1[2].fg, box1[2].bg), (96, 44))    # 27: light cyan on blue
        self.assertEqual((box1[41].fg, box1[41].bg), (34, 47))  # 113: blue on light grey
        self.assertEqual((box1[0].fg, box1[0].bg), (30, 46))    # 48: black on cyan
        colours = pane.cells(12)
        expected_fg = [30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97]
        for n, fg in enumerate(expected_fg[1:], start=1):
            with self.subTest(colour=n):
                cell = colours[12 + n * 4]
                self.assertEqual((cell.fg, cell.bg), (fg, 40))
        self.assertEqual(pane.info("#{alternate_on}"), "1")

    def test_keys_arrive_as_pc_codes(self):
        pane = self.start("tmux-256color")
        pane.wait_for_text(1, "Screen demo")
        cases = [("Up", 328), ("Down", 336), ("Home", 327), ("End", 335), ("PPage", 329),
                 ("NPage", 337), ("Left", 331), ("Right", 333), ("F1", 315), ("F10", 324),
                 ("C-Up", 448), ("S-Left", 431), ("Enter", 13), ("Escape", 27), ("Space", 32),
                 ("x", 120), ("BSpace", 8)]
        for key, code in cases:
            with self.subTest(key=key):
                pane.keys(key)
                self.key_row(pane, code)
                pane.keys("z")
                self.key_row(pane, 122)

    def test_caps_lock_and_ctrl_f4_under_term_screen_with_8_colours(self):
        pane = self.start("screen")
        pane.wait_for_text(1, "Screen demo")
        title = pane.cells(1)
        self.assertEqual((title[34].fg, title[34].bg, title[34].bold), (33, 44, True))
        pane.keys("c")
        pane.wait_for_text(17, "Caps Lock on")
        pane.keys("a")
        self.key_row(pane, 65)
        pane.keys("C-F4")
        pane.wait_for_text(18, "Disk changes 1")
        pane.keys("C-F4")
        pane.wait_for_text(18, "Disk changes 2")
        self.assertIn("Key: 65", pane.text()[15])  # Ctrl-F4 never reached the demo
        pane.keys("Escape")
        self.key_row(pane, 27)

    def test_small_terminal_waits_until_it_grows(self):
        pane = self.start(columns=79, rows=24)
        pane.wait_for_text(1, "needs 80 x 25, this terminal is 79 x 24")
        pane.resize(80, 25)
        pane.wait_for_text(1, "Screen demo")
        pane.keys("Up")
        self.key_row(pane, 328)

        pane.resize(70, 20)
        pane.wait_for_text(1, "needs 80 x 25, this terminal is 70 x 20")
        pane.keys("x")  # ignored while the message is shown
        pane.resize(100, 30)
        lines = pane.wait_for_rows({1: "Screen demo", 16: "Key: 328"})
        self.assertEqual(lines[2][2], "┌")  # top left corner of the larger terminal
        pane.keys("Down")
        self.key_row(pane, 336)

    def test_escape_at_the_size_message_ends_with_exit_code_1(self):
        pane = self.start(columns=79, rows=24)
        pane.wait_for_text(1, "needs 80 x 25, this terminal is 79 x 24")
        pane.keys("Escape")
        self.assertEqual(pane.exit_code(), 1)

    def test_last_screen_stays_after_the_program_ends(self):
        pane = self.start("tmux-256color", rows=27)
        pane.wait_for_text(1, "Screen demo")
        pane.keys("Up")
        self.key_row(pane, 328)
        pane.keys("q")
        self.assertEqual(pane.exit_code(), 0)
        lines = pane.wait_for_text(20, "Done: this screen stays")
        self.assertIn("Screen demo", lines[0])
        self.assertEqual(lines[2][2], "┌")
        self.assertIn("Key: 113", lines[15])
        self.assertEqual(pane.info("#{alternate_on}"), "0")
        # The shell goes on below the frame, the cursor shown or hidden as the demo left it.
        self.assertEqual(pane.info("#{cursor_x},#{cursor_y}"), "0,25")
        self.assertEqual(pane.info("#{cursor_flag}"), "1")
        title = pane.cells(1)
        self.assertEqual((title[34].fg, title[34].bg), (93, 44))
        box = pane.cells(3)
        self.assertEqual((box[41].ch, box[41].fg, box[41].bg), ("╔", 34, 47))

    def test_sigterm_restores_the_terminal_and_leaves_the_screen(self):
        pane = self.start("screen", rows=27)
        pane.wait_for_text(1, "Screen demo")
        pane.keys("Left")
        self.key_row(pane, 331)
        os.kill(pane.demo_pid(), 15)
        self.assertEqual(pane.exit_code(), 128 + 15)
        lines = pane.wait_for_text(16, "Key: 331")
        self.assertIn("╔", lines[2])
        self.assertEqual(pane.info("#{alternate_on}"), "0")
        # Hidden, as the demo has it while it reads keys.
        self.assertEqual(pane.info("#{cursor_flag}"), "0")

    def test_ctrl_c_restores_the_terminal_and_leaves_the_screen(self):
        pane = self.start(rows=27)
        pane.wait_for_text(1, "Screen demo")
        pane.keys("Right")
        self.key_row(pane, 333)
        pane.keys("C-c")
        self.assertEqual(pane.exit_code(), 128 + 2)
        lines = pane.wait_for_text(16, "Key: 333")
        self.assertIn("Screen demo", lines[0])
        self.assertEqual(pane.info("#{alternate_on}"), "0")

    def test_a_child_program_gets_the_terminal_and_the_screen_comes_back(self):
        flag = tempfile.mktemp(prefix="screen-e2e-child-")
        child = f'printf "child says hello"; while [ ! -e {flag} ]; do sleep 0.05; done'
        pane = self.start(env={"SCREEN_DEMO_CHILD": child})
        try:
            pane.wait_for_text(1, "Screen demo")
            pane.keys("x")
            lines = pane.wait_for_text(1, "child says hello")
            self.assertEqual(pane.info("#{alternate_on}"), "0")
            self.assertIn("Key:", lines[15])  # the child starts on the installer's screen
            open(flag, "w").close()
            pane.wait_for_text(16, "Child ended with 0")
            lines = pane.wait_for_text(1, "Screen demo")
            self.assertNotIn("child says hello", lines[0])
            pane.keys("Up")
            self.key_row(pane, 328)
        finally:
            if os.path.exists(flag):
                os.remove(flag)

    def test_a_failed_heap_request_stops_with_run_time_error_203_after_restoring(self):
        pane = self.start(rows=27)
        pane.wait_for_text(1, "Screen demo")
        pane.keys("e")
        self.assertEqual(pane.exit_code(), 203)
        # On the line below the last frame, which stays whole.
        lines = pane.wait_for_text(26, "Runtime error 203 at 0008:0010.")
        self.assertIn("Screen demo", lines[0])
        self.assertEqual(lines[2][2], "┌")
        self.assertEqual(pane.info("#{alternate_on}"), "0")

    def test_no_room_for_a_snapshot_is_the_toolkits_stop_with_exit_code_0(self):
        pane = self.start(rows=27)
        pane.wait_for_text(1, "Screen demo")
        pane.keys("n")
        self.assertEqual(pane.exit_code(), 0)
        pane.wait_for_text(26, "totFAST error: Not enough memory to initialize screen")


def main():
    global DEMO
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    DEMO = os.path.abspath(sys.argv.pop(1))
    return tmux_harness.run_tests()


if __name__ == "__main__":
    sys.exit(main())
