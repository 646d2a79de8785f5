#!/usr/bin/env python3
"""End-to-end tests of the installer: the real program in tmux at 80 x 25 (a private server
socket), started from a floppy drive of a drive table in a scratch directory, its screens
read back with capture-pane and the files it copied compared with the disks. The full install
uses the demo distribution set of scripts/make-dist.sh (the real station, admin tool, data
files and post-install program); the other cases build small sets of their own.

Usage: installer_test.py PATH/TO/installer PATH/TO/make-dist.sh BIN_DIR
"""

import os
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

import tmux_harness
from tmux_harness import Pane

INSTALLER = None
MAKE_DIST = None
BIN_DIR = None

# The frame of the copy box and of the final screen: columns 23 to 57, rows 8 to 14.
BOX_LEFT = 22  # 0-based column of the box's left border
# The copy box's bar of the bytes copied: row 13, columns 25 to 55.
BAR_ROW, BAR_LEFT, BAR_WIDTH = 12, 24, 31
# Two rows more than the installer's 25: for a closing message and the shell's prompt below its
# last frame.
PANE_ROWS = 27
# A sparse file that takes a moment to copy, and no room on the disk to speak of.
LARGE_FILE_BYTES = 3 * 1024 ** 3 + 512 * 1024 ** 2

SETUP_SCRIPT = "#!/bin/sh\necho \"$@\" > \"$SETUP_MARKER\"\n"


def install_dat(footer="Test footer", title="Test Title", disks35=1, disks525=1,
                space=1000, target="APPS", start="./app", post=""):
    return "".join(f"{line}\r\n" for line in
                   [footer, title, disks35, disks525, space, target, start, post]).encode()


class Set:
    """A scratch directory with disks for floppy drive A, hard drives and a drive table."""

    def __init__(self, disks, fixed=("C",), remote=(), options=None):
        self.root = tempfile.mkdtemp(prefix="installer-e2e-")
        self.disk_dirs = []
        for n, files in enumerate(disks, start=1):
            path = os.path.join(self.root, f"disk{n}")
            self.disk_dirs.append(path)
            if files is None:
                continue  # a disk that cannot be read: its root does not exist
            os.makedirs(path)
            for name, content in files.items():
                self.write(os.path.join(path, name), content)
        options = options or {}
        # B, an empty floppy drive, lets the count of block drives reach the hard drives.
        lines = ["A: floppy-1.44M " + " ".join(self.disk_dirs),
                 "B: floppy-1.44M " + os.path.join(self.root, "no-disk")]
        for letter in list(fixed) + list(remote):
            os.makedirs(self.drive(letter), exist_ok=True)
            kind = "fixed" if letter in fixed else "remote"
            lines.append(f"{letter}: {kind} {self.drive(letter)} {options.get(letter, '')}")
        self.table = os.path.join(self.root, "drives")
        with open(self.table, "w") as f:
            f.write("\n".join(lines) + "\n")

    @staticmethod
    def write(path, content, mode=None):
        with open(path, "wb") as f:
            f.write(content)
        if mode is not None:
            os.chmod(path, mode)

    def drive(self, letter):
        return os.path.join(self.root, letter.lower())

    def close(self):
        for top, dirs, files in os.walk(self.root):
            for name in dirs + files:
                os.chmod(os.path.join(top, name), 0o755)
        shutil.rmtree(self.root, ignore_errors=True)


class InstallerTest(unittest.TestCase):
    def setUp(self):
        self._panes = []
        self._sets = []

    def tearDown(self):
        for pane in self._panes:
            pane.close()
        for s in self._sets:
            s.close()

    def make_set(self, *args, **kwargs):
        s = Set(*args, **kwargs)
        self._sets.append(s)
        return s

    def start(self, s, cwd=None, env=None, term="tmux-256color"):
        all_env = {"INSTALLER_DRIVES": s.table, **(env or {})}
        pane = Pane(f"i{len(self._panes)}", [INSTALLER], env=all_env,
                    cwd=cwd or s.disk_dirs[0], rows=PANE_ROWS, term=term)
        self._panes.append(pane)
        return pane

    # --- Screens ---------------------------------------------------------------------------

    def wait_for_message(self, pane, text):
        """A message of ShowExitMessage: its box and the footer " Press ENTER to exit "."""
        lines = pane.wait_for(lambda l: any(text.strip() in row for row in l[:24]) and
                              l[24].strip() == "Press ENTER to exit", repr(text))
        self.assertIn("Message Box", "\n".join(lines))
        return lines

    def assert_exit_message_ends_the_run(self, pane, text):
        self.wait_for_message(pane, text)
        pane.keys("Enter")
        self.assertEqual(pane.exit_code(), 0)
        lines = pane.text()
        self.assertTrue(all(not row.strip() for row in lines[:25]), lines)
        # The cursor stays hidden, on the line below the frame.
        self.assertEqual(pane.info("#{cursor_flag}"), "0")
        self.assertEqual(pane.info("#{cursor_y}"), "25")

    def wait_for_disk_prompt(self, pane, n):
        lines = pane.wait_for_text(25, " Press ENTER to continue or ESC to abort ")
        lines = pane.wait_for(lambda l: any(f"Please insert disk #{n} into drive A" in row
                                            for row in l), f"the prompt for disk {n}")
        return lines

    def wait_for_final_screen(self, pane, target_drive, target_dir, start_command):
        """The screen that says how to run the product: the three commands inside the box
        titled "To run, type:" and its footer."""
        expected = ["To run, type:", f"{target_drive}:", f"CD\\{target_dir}", start_command,
                    "Press ENTER after typing each command"]

        def shown(lines):
            inside = [lines[row][BOX_LEFT + 1:BOX_LEFT + 34].strip() for row in (9, 10, 11)]
            title = "To run, type:" if "To run, type:" in lines[7] else lines[7]
            return [title, *inside, lines[24].strip()]

        return pane.wait_for(lambda lines: len(lines) >= 25 and shown(lines) == expected,
                             f"the final screen {expected}")

    def confirm_incomplete(self, pane, missing):
        """The message that tells what an installation left out, before the final screen."""
        lines = pane.wait_for(
            lambda l: any(f"Installation incomplete: {missing}" in row for row in l),
            f"the incomplete installation ({missing})")
        self.assertIn("Message Box", "\n".join(lines))
        pane.keys("Enter")

    def assert_copied(self, disk, target, names=None):
        for name in names if names is not None else os.listdir(disk):
            with self.subTest(file=name):
                with open(os.path.join(disk, name), "rb") as f:
                    expected = f.read()
                with open(os.path.join(target, name), "rb") as f:
                    self.assertEqual(f.read(), expected)

    # --- The full install of the demo distribution -----------------------------------------

    def test_full_three_disk_install_of_the_demo_distribution_onto_c(self):
        root = tempfile.mkdtemp(prefix="installer-e2e-dist-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        subprocess.run([MAKE_DIST, root, BIN_DIR], check=True, capture_output=True,
                       timeout=tmux_harness.TIMEOUT)
        disks = [os.path.join(root, f"disk{n}") for n in (1, 2, 3)]
        target = os.path.join(root, "c", "FERROW")
        pane = Pane("full", ["./installer"], cwd=disks[0], rows=PANE_ROWS,
                    env={"INSTALLER_DRIVES": os.path.join(root, "drives")})
        self._panes.append(pane)

        # F is a network drive: its menu comes first; Esc goes to the hard drives, and with
        # only C among them C is taken without a menu.
        lines = pane.wait_for_rows({9: " Select the network drive  ",
                                    25: "press ESCape to install on a local drive"})
        self.assertIn("you want to install onto:", lines[9])
        self.assertEqual(lines[12][37:44], "│  F  │")
        self.assertIn("Ferrow Time Clock Installation", lines[0])
        self.assertIn("Press ENTER after you make your selection OR", lines[23])
        self.assertIn("press ESCape to install on a local drive", lines[24])
        pane.keys("Escape")

        self.wait_for_disk_prompt(pane, 2)
        pane.keys("C-F4")
        pane.keys("Enter")
        self.wait_for_disk_prompt(pane, 3)
        pane.keys("C-F4")
        pane.keys("Enter")

        self.wait_for_final_screen(pane, "C", "FERROW", "./ferrow")
        self.assertEqual(pane.exit_code(), 0)
        self.assertEqual(pane.info("#{alternate_on}"), "0")
        self.assertEqual(pane.info("#{cursor_flag}"), "1")
        self.assertEqual(pane.info("#{cursor_y}"), "25")  # the prompt goes below the frame
        lines = self.wait_for_final_screen(pane, "C", "FERROW", "./ferrow")
        self.assertIn("Ferrow Time Clock Installation", lines[0])

        for disk in disks:
            self.assert_copied(disk, target)
        for program in ("ferrow", "ferrow-admin", "installer", "SETUP"):
            self.assertTrue(os.access(os.path.join(target, program), os.X_OK), program)
        with open(os.path.join(target, "SETUP.LOG")) as f:
            log = f.read()
        self.assertIn("installed in C:\\FERROW from drive A:", log)
        self.assertNotIn("MISSING", log)
        # The station's demo data is readable where it was installed.
        listing = subprocess.run([os.path.join(target, "ferrow-admin"), "--data-dir", target,
                                  "list"], capture_output=True, text=True,
                                 timeout=tmux_harness.TIMEOUT)
        self.assertEqual(listing.returncode, 0, listing.stderr)

    # --- Choosing the target ---------------------------------------------------------------

    def test_network_menu_then_esc_to_the_hard_drive_menu(self):
        s = self.make_set([{"A.TXT": b"one"}], fixed=("C", "D"), remote=("F", "G"),
                          )
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat(target="APP"))
        pane = self.start(s)
        lines = pane.wait_for_rows({9: " Select the network drive  ",
                                    25: "press ESCape to install on a local drive"})
        self.assertEqual([lines[r][37:44] for r in (11, 12, 13, 14)],
                         ["┌─────┐", "│  F  │", "│  G  │", "└─────┘"])
        pane.keys("Escape")
        lines = pane.wait_for_rows({9: "   Select the hard drive   ",
                                    25: "Press ENTER after you make your selection"})
        self.assertIn("you want to install onto:", lines[9])
        self.assertEqual([lines[r][37:44] for r in (11, 12, 13, 14)],
                         ["┌─────┐", "│  C  │", "│  D  │", "└─────┘"])
        self.assertIn("Press ENTER after you make your selection", lines[24])
        self.assertNotIn("OR", lines[23])
        pane.keys("d")  # Caps Lock is on in the menu: d is D
        pane.keys("Enter")
        self.wait_for_final_screen(pane, "D", "APP", "./app")
        self.assertEqual(pane.exit_code(), 0)
        self.assert_copied(s.disk_dirs[0], os.path.join(s.drive("D"), "APP"))
        self.assertFalse(os.path.exists(os.path.join(s.drive("C"), "APP")))

    def test_a_network_drive_chosen_in_its_menu(self):
        s = self.make_set([{"A.TXT": b"one"}], fixed=("C",), remote=("F", "G"))
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat())
        pane = self.start(s)
        pane.wait_for_text(9, " Select the network drive  ")
        pane.keys("Down")
        pane.keys("Enter")
        self.wait_for_final_screen(pane, "G", "APPS", "./app")
        self.assertEqual(pane.exit_code(), 0)
        self.assert_copied(s.disk_dirs[0], os.path.join(s.drive("G"), "APPS"))

    def test_alt_d_in_the_hard_drive_menu_does_nothing(self):
        s = self.make_set([{"A.TXT": b"one"}], fixed=("C", "D"))
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat())
        pane = self.start(s)
        pane.wait_for_text(9, "   Select the hard drive   ")
        pane.keys("Escape", "d")  # at once: Alt-D, not Esc and then d
        # Had it been Esc, this Enter would close "Installation aborted" instead.
        pane.keys("Enter")  # the bar is still on C
        self.wait_for_final_screen(pane, "C", "APPS", "./app")
        self.assertEqual(pane.exit_code(), 0)
        self.assertEqual(os.listdir(s.drive("D")), [])

    def test_on_a_terminal_without_colours_only_the_bar_is_reverse_video(self):
        s = self.make_set([{"A.TXT": b"one"}], fixed=("C", "D"))
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat())
        pane = self.start(s, term="vt100")
        pane.wait_for_text(9, "   Select the hard drive   ")

        def reversed_cells():
            return {(row, col) for row in range(1, 26)
                    for col, cell in enumerate(pane.cells(row)) if cell.reverse}

        bar = {(13, col) for col in range(38, 43)}  # "  C  ", the first item, on row 13
        self.assertEqual(reversed_cells(), bar)
        pane.keys("Down")
        pane.wait_for(lambda l: reversed_cells() == {(14, col) for col in range(38, 43)},
                      "the bar on D")
        pane.keys("Escape")
        # (vt100 cannot hide the cursor: the end is not checked for it here.)
        self.wait_for_message(pane, " Installation aborted ")
        pane.keys("Enter")
        self.assertEqual(pane.exit_code(), 0)

    def test_esc_in_the_hard_drive_menu_aborts_with_nothing_copied(self):
        s = self.make_set([{"A.TXT": b"one"}], fixed=("C", "D"))
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat())
        pane = self.start(s)
        pane.wait_for_text(9, "   Select the hard drive   ")
        pane.keys("Escape")
        self.assert_exit_message_ends_the_run(pane, " Installation aborted ")
        self.assertEqual(os.listdir(s.drive("C")), [])
        self.assertEqual(os.listdir(s.drive("D")), [])

    # --- Refusals --------------------------------------------------------------------------

    def test_started_from_the_hard_drive_is_refused(self):
        s = self.make_set([{"A.TXT": b"one"}])
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat())
        pane = self.start(s, cwd=s.drive("C"))
        lines = self.wait_for_message(pane, "Program not begun at floppy prompt")
        self.assertEqual(lines[0].strip(), "Kolbent Installation Program")  # the built-in title
        self.assert_exit_message_ends_the_run(pane, "Program not begun at floppy prompt")
        self.assertEqual(os.listdir(s.drive("C")), [])

    def test_missing_install_dat(self):
        s = self.make_set([{"A.TXT": b"one"}])
        pane = self.start(s)
        self.assert_exit_message_ends_the_run(pane, "Unable to open data file INSTALL.DAT")

    def test_no_disks_to_copy(self):
        s = self.make_set([{"A.TXT": b"one"}])
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"),
                install_dat(disks35=0, disks525=2))
        pane = self.start(s)
        self.assert_exit_message_ends_the_run(pane, "No disks to copy")
        self.assertEqual(os.listdir(s.drive("C")), [])

    def test_free_space_must_exceed_the_space_needed(self):
        cases = [(5000, False), (5001, True)]
        for free, passes in cases:
            with self.subTest(free=free):
                s = self.make_set([{"A.TXT": b"one"}], options={"C": f"free={free}"})
                s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat(space=5000))
                pane = self.start(s)
                if passes:
                    self.wait_for_final_screen(pane, "C", "APPS", "./app")
                    self.assertEqual(pane.exit_code(), 0)
                    self.assert_copied(s.disk_dirs[0], os.path.join(s.drive("C"), "APPS"))
                else:
                    self.assert_exit_message_ends_the_run(pane,
                                                          "Not enough disk space on drive C")
                    self.assertEqual(os.listdir(s.drive("C")), [])

    # --- Copying ---------------------------------------------------------------------------

    def test_esc_at_the_prompt_for_disk_2_of_3_skips_that_disk(self):
        s = self.make_set([{"ONE.TXT": b"1"}, {"TWO.TXT": b"2"}, {"THREE.TXT": b"3"}])
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat(disks35=3))
        pane = self.start(s)
        self.wait_for_disk_prompt(pane, 2)
        pane.keys("C-F4")
        pane.keys("Escape")
        self.wait_for_disk_prompt(pane, 3)
        pane.keys("C-F4")
        pane.keys("Enter")
        self.confirm_incomplete(pane, "disk #2 skipped")
        self.wait_for_final_screen(pane, "C", "APPS", "./app")
        self.assertEqual(pane.exit_code(), 1)
        self.assertEqual(sorted(os.listdir(os.path.join(s.drive("C"), "APPS"))),
                         ["INSTALL.DAT", "ONE.TXT", "THREE.TXT"])

    def bar_cells_done(self, lines):
        return lines[BAR_ROW][BAR_LEFT:BAR_LEFT + BAR_WIDTH].count("█")

    def test_a_large_file_shows_the_copy_box_and_a_moving_bar_while_it_is_copied(self):
        s = self.make_set([{}])
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat())
        with open(os.path.join(s.disk_dirs[0], "BIG.DAT"), "wb") as f:
            f.truncate(LARGE_FILE_BYTES)
        pane = self.start(s)
        seen = set()

        def copying(lines):
            if pane.running() and "Now copying to C:\\APPS" in lines[7] and \
                    lines[10][BOX_LEFT + 1:BOX_LEFT + 34].strip() == "BIG.DAT":
                done = self.bar_cells_done(lines)
                if 0 < done < BAR_WIDTH:
                    seen.add(done)
            return len(seen) >= 2

        pane.wait_for(copying, "the bar of BIG.DAT moving while it is copied")
        # Seen; the rest of the copy is of no interest (a smoke run, not a benchmark).
        pane.keys("C-c")
        pane.exit_code()

    def test_disk_2_is_copied_under_the_copy_box_not_under_its_prompt(self):
        s = self.make_set([{"ONE.TXT": b"1"}, {}])
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat(disks35=2))
        with open(os.path.join(s.disk_dirs[1], "BIG2.DAT"), "wb") as f:
            f.truncate(LARGE_FILE_BYTES)
        pane = self.start(s)
        self.wait_for_disk_prompt(pane, 2)
        pane.keys("C-F4")
        pane.keys("Enter")
        # The whole frame is waited for, not asserted on the first capture that shows the
        # name: tmux may be captured while it is still taking in the frame's bytes.
        pane.wait_for(
            lambda l: pane.running() and l[10][BOX_LEFT + 1:BOX_LEFT + 34].strip() == "BIG2.DAT"
            and "Now copying to C:\\APPS" in l[7] and "Test footer" in l[24]
            and not any("Please insert" in row or "Message Box" in row for row in l),
            "disk 2's file in the copy box, under its title and footer, with no prompt")
        pane.keys("C-c")
        pane.exit_code()

    def test_the_disk_still_in_the_drive_is_told_and_the_next_one_asked_for_again(self):
        s = self.make_set([{"ONE.TXT": b"1"}, {"TWO.TXT": b"2"}])
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat(disks35=2))
        pane = self.start(s)
        self.wait_for_disk_prompt(pane, 2)
        pane.keys("Enter")  # without Ctrl-F4: disk 1 is still in the drive
        pane.wait_for(lambda l: any("This is disk #1, please insert disk #2" in row for row in l),
                      "the disk told apart")
        pane.keys("C-F4")
        pane.keys("Enter")
        self.wait_for_final_screen(pane, "C", "APPS", "./app")
        self.assertEqual(pane.exit_code(), 0)
        self.assertEqual(sorted(os.listdir(os.path.join(s.drive("C"), "APPS"))),
                         ["INSTALL.DAT", "ONE.TXT", "TWO.TXT"])

    def test_names_that_are_one_dos_name_or_none_are_not_copied_and_told(self):
        s = self.make_set([{"lower.txt": b"first", "LOWER.TXT": b"second", "back\\slash": b"x"}])
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat())
        pane = self.start(s)
        for name in ("Unable to copy back\\slash", "Unable to copy lower.txt"):
            pane.wait_for(lambda l: any(name in row for row in l), repr(name))
            pane.keys("Enter")
        self.confirm_incomplete(pane, "2 files not copied")
        self.wait_for_final_screen(pane, "C", "APPS", "./app")
        self.assertEqual(pane.exit_code(), 1)
        target = os.path.join(s.drive("C"), "APPS")
        self.assertEqual(sorted(os.listdir(target)), ["INSTALL.DAT", "LOWER.TXT"])
        with open(os.path.join(target, "LOWER.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"second")

    def test_a_read_only_file_on_a_disk_is_copied(self):
        s = self.make_set([{"A.TXT": b"one"}])
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat())
        s.write(os.path.join(s.disk_dirs[0], "LOCKED.TXT"), b"read-only", mode=0o444)
        pane = self.start(s)
        self.wait_for_final_screen(pane, "C", "APPS", "./app")
        self.assertEqual(pane.exit_code(), 0)
        copied = os.path.join(s.drive("C"), "APPS", "LOCKED.TXT")
        with open(copied, "rb") as f:
            self.assertEqual(f.read(), b"read-only")
        self.assertTrue(os.stat(copied).st_mode & stat.S_IWUSR)  # an ordinary file again

    def test_a_file_that_cannot_be_copied_is_reported_and_the_rest_goes_on(self):
        s = self.make_set([{"A.TXT": b"one", "B.TXT": b"two", "C.TXT": b"three"}])
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat())
        target = os.path.join(s.drive("C"), "APPS")
        os.makedirs(target)
        s.write(os.path.join(target, "B.TXT"), b"old", mode=0o444)  # cannot be replaced
        pane = self.start(s)
        lines = pane.wait_for(lambda l: any("Unable to copy B.TXT" in row for row in l),
                              "the copy failure")
        self.assertIn("Message Box", "\n".join(lines))
        pane.keys("Enter")
        self.confirm_incomplete(pane, "1 file not copied")
        self.wait_for_final_screen(pane, "C", "APPS", "./app")
        self.assertEqual(pane.exit_code(), 1)
        self.assert_copied(s.disk_dirs[0], target, ["A.TXT", "C.TXT", "INSTALL.DAT"])
        with open(os.path.join(target, "B.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"old")

    def test_a_disk_that_cannot_be_read_is_reported(self):
        s = self.make_set([{"ONE.TXT": b"1"}, None])
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat(disks35=2))
        pane = self.start(s)
        self.wait_for_disk_prompt(pane, 2)
        pane.keys("C-F4")  # inserts disk 2, whose root does not exist: no disk in the drive
        pane.keys("Enter")
        pane.wait_for(lambda l: any("Unable to read disk #2 in drive A" in row for row in l),
                      "the disk failure")
        pane.keys("Enter")
        self.confirm_incomplete(pane, "disk #2 unreadable")
        self.wait_for_final_screen(pane, "C", "APPS", "./app")
        self.assertEqual(pane.exit_code(), 1)

    def test_a_target_directory_that_cannot_be_made_stops_with_a_run_time_error(self):
        s = self.make_set([{"A.TXT": b"one"}])
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat(target="NO\\SUCH"))
        pane = self.start(s)
        self.assertEqual(pane.exit_code(), 3)
        lines = pane.wait_for(lambda l: any("Runtime error 003 at 0006:" in row for row in l),
                              "the run-time error")
        # On the line below the frame, which stays whole.
        self.assertTrue(lines[25].startswith("Runtime error 003 at 0006:"), lines)
        self.assertIn("Test Title", lines[0])
        self.assertIn("Now copying to C:\\NO\\SUCH", "\n".join(lines))
        self.assertEqual(pane.info("#{alternate_on}"), "0")

    # --- Completion ------------------------------------------------------------------------

    def test_the_post_install_program_gets_the_drives_and_the_directory(self):
        marker = os.path.join(tempfile.mkdtemp(prefix="installer-e2e-marker-"), "args")
        self.addCleanup(shutil.rmtree, os.path.dirname(marker), ignore_errors=True)
        s = self.make_set([{"A.TXT": b"one"}])
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat(post="SETUP -q"))
        s.write(os.path.join(s.disk_dirs[0], "SETUP"), SETUP_SCRIPT.encode(), mode=0o755)
        pane = self.start(s, env={"SETUP_MARKER": marker})
        self.wait_for_final_screen(pane, "C", "APPS", "./app")
        self.assertEqual(pane.exit_code(), 0)
        with open(marker) as f:
            self.assertEqual(f.read(), "-q C APPS A\n")

    def test_a_post_install_program_that_cannot_start_is_reported(self):
        s = self.make_set([{"A.TXT": b"one"}])
        s.write(os.path.join(s.disk_dirs[0], "INSTALL.DAT"), install_dat(post="SETUP"))
        # COMSPEC naming no program: the command interpreter itself cannot start.
        pane = self.start(s, env={"COMSPEC": "C:\\NOSUCH.COM"})
        self.wait_for_message(pane, "Unable to run SETUP")
        pane.keys("Enter")
        self.wait_for_final_screen(pane, "C", "APPS", "./app")
        self.assertEqual(pane.exit_code(), 0)


def main():
    global INSTALLER, MAKE_DIST, BIN_DIR
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    INSTALLER = os.path.abspath(sys.argv.pop(1))
    MAKE_DIST = os.path.abspath(sys.argv.pop(1))
    BIN_DIR = os.path.abspath(sys.argv.pop(1))
    return tmux_harness.run_tests()


if __name__ == "__main__":
    sys.exit(main())
