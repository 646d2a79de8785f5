/*
 * Runs the installer from its start to its exit code on a simulated machine, with queued keys in
 * place of a user. A test describes the disk set, queues its answers and disk changes, and only
 * then starts the run; afterwards it looks at the screens collected in `seen`, the files on the
 * target, the programs started and the code returned. Refusals, drive menus, disk prompts and the
 * closing summary are reached this way. Two tests enter later, through CheckSpaceAndInstall, with
 * the session filled in by hand.
 */
#include "installer/sequence.h"

#include <gtest/gtest.h>

#include <string>

#include "install_fixture.h"

namespace installer {
namespace {

using screen::kKeyDown;
using screen::kKeyEnter;
using screen::kKeyEsc;

// The whole run on a machine of floppy drives A (three disks, the current drive) and B
// (empty), hard drive C and whatever a test adds.
class SequenceTest : public testing::InstallFixture {
 protected:
  SequenceTest() {
    dos.AddDrive('B', dos::DriveKind::kFloppy1440K, 0);
    dos.AddFileOnDisk(0, "A:\\ONE.TXT", "1");
  }

  // Writes eight lines whose order matters: two texts, the count of 3.5-inch disks, that of
  // 5.25-inch disks, the space needed, the target directory APPS, RUN and the post-install
  // program. An empty post leaves the last line empty.
  void Describe(int disks35, std::int32_t space = 1000, const std::string& post = "",
                int disks525 = 1) {
    dos.AddFileOnDisk(0, "A:\\INSTALL.DAT",
                      "Footer\r\nTitle\r\n" + std::to_string(disks35) + "\r\n" +
                          std::to_string(disks525) + "\r\n" + std::to_string(space) +
                          "\r\nAPPS\r\nRUN\r\n" + post + "\r\n");
  }

  int Run() { return RunInstaller(toolkit, dos); }

  // A run that ends on `message`: the message box over " Press ENTER to exit ", then a
  // blank black-on-cyan screen with the cursor hidden and exit code 0.
  void ExpectRefusal(const std::string& message) {
    Answer(kKeyEnter);
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(Shows(seen[0], message));
    EXPECT_TRUE(Shows(seen[0], "Message Box"));
    EXPECT_NE(seen[0].RowText(25).find(" Press ENTER to exit "), std::string::npos);
    EXPECT_TRUE(ScreenBlank());
    EXPECT_EQ(toolkit.Model().AttrAt(40, 12), 0x30);
    EXPECT_EQ(toolkit.Model().TextCursor().shape, screen::CursorShape::kNone);
  }

  // Holds only for the APPS directory that Describe names; a test that sets another one looks for
  // its file itself.
  bool Installed(char drive) const {
    return dos.Find(std::string(1, drive) + ":\\APPS\\ONE.TXT") != nullptr;
  }
  bool FinalScreen() const { return Row(8).find("To run, type:") != std::string::npos; }
};

TEST_F(SequenceTest, StartedFromAHardDriveIsRefusedUnderTheBuiltInTitle) {
  Describe(1);
  // Drive numbers start with 1 for A, so 3 is C. The description on A gives its own title, but
  // this refusal still comes under the built-in one.
  dos.current_drive = 3;
  ExpectRefusal(kNotFromFloppy);
  EXPECT_NE(seen[0].RowText(1).find(" Kolbent Installation Program "), std::string::npos);
  EXPECT_FALSE(Installed('C'));
}

// Nothing calls Describe here, so the floppy has ONE.TXT but no INSTALL.DAT.
TEST_F(SequenceTest, AMissingDescriptionFileIsRefused) { ExpectRefusal(kNoDescription); }

TEST_F(SequenceTest, NoDisksForTheSourceFloppysSizeIsRefused) {
  Describe(0, 1000, "", 2);  // 3.5-inch disks: none; 5.25-inch: two
  ExpectRefusal(kNoDisks);
  EXPECT_NE(seen[0].RowText(1).find(" Kolbent Installation Program "), std::string::npos);
}

TEST_F(SequenceTest, A525InchSourceTakesTheOtherDiskCount) {
  // The drive's size picks the count. With 0 disks described for the 3.5-inch size, the run can
  // succeed only by taking the 5.25-inch count of 1.
  dos.drive('A').total_size = 1213952;  // 1.2 MB
  Describe(0, 1000, "", 1);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Installed('C'));
  EXPECT_TRUE(FinalScreen());
}

TEST_F(SequenceTest, OneLocalHardDriveIsTakenWithoutAMenu) {
  Describe(1);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(term.keys_read(), 0);
  EXPECT_TRUE(Installed('C'));
  EXPECT_TRUE(FinalScreen());
  EXPECT_NE(Row(1).find("Title"), std::string::npos);
}

TEST_F(SequenceTest, DriveCIsTakenWhenTheOnlyHardDriveIsAnother) {
  // This leaves D as the only local hard drive, and yet C receives the files: with just one there
  // is no menu, and the target is the fixed letter C rather than the drive found.
  dos.drive('C').fats = 1;  // not a local hard drive
  dos.AddDrive('D', dos::DriveKind::kFixed);
  Describe(1);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(term.keys_read(), 0);
  EXPECT_TRUE(Installed('C'));
  EXPECT_FALSE(Installed('D'));
}

TEST_F(SequenceTest, TheHardDriveMenuOfTwoDrivesSpansRows12To15) {
  dos.AddDrive('D', dos::DriveKind::kFixed);
  Describe(1);
  Answer('d');  // Caps Lock is on in the menu
  Answer(kKeyEnter);
  EXPECT_EQ(Run(), 0);
  const screen::ScreenModel& menu = seen[0];
  // Two entries and two borders take rows 12 to 15; five inner columns and two borders take
  // columns 38 to 44.
  EXPECT_EQ(menu.CharAt(38, 12), 0xDA);  // ┌
  EXPECT_EQ(menu.CharAt(44, 15), 0xD9);  // ┘
  EXPECT_EQ(menu.Text(39, 13, 5), "  C  ");
  EXPECT_EQ(menu.Text(39, 14, 5), "  D  ");
  EXPECT_NE(menu.RowText(9).find("   Select the hard drive   "), std::string::npos);
  EXPECT_NE(menu.RowText(10).find(" you want to install onto: "), std::string::npos);
  EXPECT_EQ(menu.AttrAt(40, 9), 113);
  EXPECT_NE(menu.RowText(25).find(" Press ENTER after you make your selection "),
            std::string::npos);
  EXPECT_NE(menu.RowText(1).find("  Title  "), std::string::npos);
  EXPECT_TRUE(Installed('D'));
  EXPECT_FALSE(Installed('C'));
  EXPECT_FALSE(toolkit.CapsLock());
}

TEST_F(SequenceTest, EscInTheHardDriveMenuAbortsWithNothingCopied) {
  dos.AddDrive('D', dos::DriveKind::kFixed);
  Describe(1);
  Answer(kKeyEsc);
  Answer(kKeyEnter);
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(Shows(seen[1], kAborted));
  // The whole directory is missing, so the abort comes before anything is created on either drive.
  EXPECT_EQ(dos.Find("C:\\APPS"), nullptr);
  EXPECT_EQ(dos.Find("D:\\APPS"), nullptr);
  EXPECT_TRUE(ScreenBlank());
}

TEST_F(SequenceTest, TheNetworkMenuComesFirstAndItsChoiceIsTheTarget) {
  dos.AddDrive('F', dos::DriveKind::kRemote);
  dos.AddDrive('G', dos::DriveKind::kRemote);
  Describe(1);
  Answer(kKeyDown);
  Answer(kKeyEnter);
  EXPECT_EQ(Run(), 0);
  const screen::ScreenModel& menu = seen[0];
  EXPECT_EQ(menu.Text(39, 13, 5), "  F  ");
  EXPECT_EQ(menu.Text(39, 14, 5), "  G  ");
  EXPECT_NE(menu.RowText(9).find(" Select the network drive  "), std::string::npos);
  EXPECT_NE(menu.RowText(10).find(" you want to install onto: "), std::string::npos);
  EXPECT_NE(menu.RowText(24).find(" Press ENTER after you make your selection OR "),
            std::string::npos);
  EXPECT_NE(menu.RowText(25).find("   press ESCape to install on a local drive   "),
            std::string::npos);
  EXPECT_EQ(menu.AttrAt(1, 24), 31);
  EXPECT_EQ(menu.AttrAt(1, 25), 31);
  EXPECT_TRUE(Installed('G'));
  EXPECT_FALSE(Installed('C'));
}

TEST_F(SequenceTest, EscInTheNetworkMenuWithOneHardDriveTakesCWithoutAMenu) {
  dos.AddDrive('F', dos::DriveKind::kRemote);
  Describe(1);
  Answer(kKeyEsc);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(Installed('C'));
  EXPECT_FALSE(Installed('F'));
}

TEST_F(SequenceTest, EscInTheNetworkMenuWithTwoHardDrivesShowsTheirMenu) {
  dos.AddDrive('D', dos::DriveKind::kFixed);
  dos.AddDrive('F', dos::DriveKind::kRemote);
  Describe(1);
  Answer(kKeyEsc);
  Answer(kKeyEnter);
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[1].RowText(9).find("   Select the hard drive   "), std::string::npos);
  // The OR belongs to the network menu's two-line hint, which must not remain under this menu.
  EXPECT_EQ(seen[1].RowText(24).find("OR"), std::string::npos);
  EXPECT_TRUE(Installed('C'));
}

TEST_F(SequenceTest, EscInTheNetworkMenuWithNoLocalHardDriveEnds) {
  // With C no longer a local hard drive, Esc leaves no target to fall back on, so the run ends
  // with a message.
  dos.drive('C').fats = 1;
  dos.AddDrive('F', dos::DriveKind::kRemote);
  Describe(1);
  Answer(kKeyEsc);
  Answer(kKeyEnter);
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(Shows(seen[1], kNoLocalDrives));
  EXPECT_FALSE(Installed('C'));
}

TEST_F(SequenceTest, TheFreeSpaceMustExceedTheSpaceNeeded) {
  // The comparison is strict and signed: 5000 free is too little for 5000 needed, and 0 free
  // passes for -1, which as an unsigned number would be huge.
  const struct {
    std::int32_t free, needed;
    bool passes;
  } kCases[] = {
      {5000, 5000, false}, {5001, 5000, true}, {0, -1, true}, {-1, -1, false}, {-1, -2, true},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.free) + " free, " + std::to_string(c.needed) + " needed");
    // A directory per case, T0 to T4, keeps a file copied by one case from counting for the next.
    const std::string dir = "T" + std::to_string(n++);
    session.InstallDescription.TargetDir = dir;
    session.InstallDescription.SpaceNeeded = c.needed;
    dos.drive('C').free_space = c.free;
    seen.clear();
    if (!c.passes) Answer(kKeyEnter);
    CheckSpaceAndInstall(toolkit, dos, session);
    EXPECT_EQ(dos.Find("C:\\" + dir + "\\ONE.TXT") != nullptr, c.passes);
    EXPECT_EQ(FinalScreen(), c.passes);
    if (!c.passes) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_TRUE(Shows(seen[0], "Not enough disk space on drive C"));
    }
  }
}

TEST_F(SequenceTest, ThePostInstallProgramRunsOnlyWhenItsLineIsNotBlank) {
  const struct {
    std::string post;
    std::size_t runs;
  } kCases[] = {{"", 0}, {"    ", 0}, {" SETUP", 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE("'" + c.post + "'");
    session.InstallDescription.PostInstallProgram = c.post;
    dos.runs.clear();
    CheckSpaceAndInstall(toolkit, dos, session);
    ASSERT_EQ(dos.runs.size(), c.runs);
    if (c.runs > 0) {
      // Blanks alone count as no program, but the blank before SETUP is kept and goes into the
      // command. After the program come the target drive, the directory and the source drive.
      EXPECT_EQ(dos.runs[0].params, "/C A:\\ SETUP C APPS A");
    }
    EXPECT_TRUE(FinalScreen());
  }
}

TEST_F(SequenceTest, AFullRunPromptsForEachDiskAndEndsOnTheFinalScreen) {
  dos.AddFileOnDisk(1, "A:\\TWO.TXT", "2");
  dos.AddFileOnDisk(2, "A:\\THREE.TXT", "3");
  Describe(3, 1000, "SETUP");
  // The change is queued before the Enter that confirms it, so disk 2 is in the drive when copying
  // goes on. Disk 1 is there from the start, hence two prompts for three disks.
  ChangeDisk();
  Answer(kKeyEnter);
  ChangeDisk();
  Answer(kKeyEnter);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(dos.FileContents("C:\\APPS\\TWO.TXT"), "2");
  EXPECT_EQ(dos.FileContents("C:\\APPS\\THREE.TXT"), "3");
  EXPECT_TRUE(dos.Find("C:\\APPS\\INSTALL.DAT") != nullptr);
  ASSERT_EQ(dos.runs.size(), 1u);
  EXPECT_EQ(dos.runs[0].params, "/C A:\\SETUP C APPS A");
  EXPECT_TRUE(FinalScreen());
  EXPECT_EQ(toolkit.Model().TextCursor().shape, screen::CursorShape::kUnderline);
  EXPECT_EQ(term.remaining(), 0u);
}

TEST_F(SequenceTest, AnIncompleteInstallationIsToldBeforeTheFinalScreenAndEndsWith1) {
  dos.AddFileOnDisk(1, "A:\\TWO.TXT", "2");
  dos.AddFileOnDisk(2, "A:\\THREE.TXT", "3");
  dos.AddFileOnDisk(2, "A:\\LOCKED.TXT", "new");
  dos.AddDirectory("C:\\APPS");
  // The existing read-only file makes the copy of LOCKED.TXT fail, the second fault of this run
  // besides the skipped disk.
  dos.AddFile("C:\\APPS\\LOCKED.TXT", "old", dos::kAttrReadOnly);
  Describe(3, 1000, "SETUP");
  ChangeDisk();
  Answer(kKeyEsc);  // disk 2 skipped
  ChangeDisk();
  Answer(kKeyEnter);  // disk 3
  Answer(kKeyEnter);  // "Unable to copy LOCKED.TXT"
  Answer(kKeyEnter);  // the summary
  EXPECT_EQ(Run(), kExitIncomplete);
  // One screen per answer: the prompts for disks 2 and 3, the failed file and the summary.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(Shows(seen[3], "Installation incomplete: disk #2 skipped, 1 file not copied"));
  EXPECT_TRUE(Shows(seen[3], "  Title  "));  // over the frame bars, after the program ran
  // Faults do not keep the post-install program from running.
  EXPECT_EQ(dos.runs.size(), 1u);
  EXPECT_TRUE(FinalScreen());
  EXPECT_EQ(term.remaining(), 0u);
}

TEST_F(SequenceTest, TheCopiesAreFlushedBeforeTheProgramRunsAndTheFinalScreen) {
  Describe(1, 1000, "SETUP");
  // Both start with the value that fails the checks below, so the test cannot pass if the hook is
  // never called.
  bool final_screen_at_flush = true;
  std::size_t runs_at_flush = 1;
  dos.on_flush = [&] {
    final_screen_at_flush = FinalScreen();
    runs_at_flush = dos.runs.size();
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(dos.flushed_drives, std::vector<int>{3});
  EXPECT_FALSE(final_screen_at_flush);
  EXPECT_EQ(runs_at_flush, 0u);
  EXPECT_EQ(dos.runs.size(), 1u);
  EXPECT_TRUE(FinalScreen());
}

TEST_F(SequenceTest, AFailedFlushIsToldAsAnIncompleteInstallationAndEndsWith1) {
  Describe(1, 1000, "");
  dos.FailOn(dos::FakeOp::kFlushDrive, "C:\\", dos::kErrorWriteFault);
  Answer(kKeyEnter);  // the summary
  EXPECT_EQ(Run(), kExitIncomplete);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(Shows(seen[0], "Installation incomplete: drive C not saved"));
  EXPECT_TRUE(FinalScreen());
  EXPECT_EQ(term.remaining(), 0u);
}

TEST_F(SequenceTest, ManySkippedDisksAreCountedSoThatTheMessageFits) {
  Describe(12, 1000, "");
  // Disks 2 to 12 make 11 prompts, each skipped with Esc. For a single skipped disk the summary
  // names its number; here it gives only the count.
  for (int disk = 2; disk <= 12; ++disk) Answer(kKeyEsc);
  Answer(kKeyEnter);  // the summary
  EXPECT_EQ(Run(), kExitIncomplete);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(Shows(seen.back(), "Installation incomplete: 11 disks skipped"));
  EXPECT_TRUE(FinalScreen());
}

}  // namespace
}  // namespace installer
