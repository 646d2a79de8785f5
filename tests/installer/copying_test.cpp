/*
 * Checks the copying of the installation disks to the target directory, and the text that sums up
 * what is missing afterwards. The tests put files on fake floppies, queue disk changes and keys in
 * the order in which the prompts will need them, and then call CopyAllDisks, which runs through
 * all disks in one go. Hooks in the fake DOS look at the screen in the middle of the copying, when
 * a source file is opened or the drive is flushed. Afterwards the tests compare the target files,
 * the screens kept at the prompts and the returned CopyOutcome, which MissingText turns into
 * words.
 */
#include "installer/copying.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "install_fixture.h"
#include "installer/runtime/runtime_error.h"

namespace installer {
namespace {

using screen::kKeyEnter;
using screen::kKeyEsc;

class CopyingTest : public testing::InstallFixture {
 protected:
  // One file named after its disk on each of the three disks of drive A.
  void ThreeDisks() {
    // The fake counts disks from 0 and the prompts from 1, so index 1 holds disk #2. The contents
    // differ in length as well, so a mixed-up file would show.
    dos.AddFileOnDisk(0, "A:\\ONE.TXT", "1");
    dos.AddFileOnDisk(1, "A:\\TWO.TXT", "22");
    dos.AddFileOnDisk(2, "A:\\THREE.TXT", "333");
    session.DiskCount = 3;
  }
  // Tells only that the name exists in the target directory; tests that care about the contents
  // compare them separately.
  bool Copied(const std::string& name) const { return dos.Find("C:\\APPS\\" + name) != nullptr; }
};

TEST_F(CopyingTest, DiskOneIsCopiedWithoutAPromptIntoANewTargetDirectory) {
  dos.AddFile("A:\\INSTALL.DAT", "x\r\n");
  dos.AddFile("A:\\SETUP.EXE", "MZ");
  CopyAllDisks(toolkit, dos, session);
  EXPECT_EQ(term.keys_read(), 0);
  // An assertion, because the next line follows the pointer.
  ASSERT_NE(dos.Find("C:\\APPS"), nullptr);
  EXPECT_TRUE(dos.Find("C:\\APPS")->directory);
  EXPECT_EQ(dos.FileContents("C:\\APPS\\INSTALL.DAT"), "x\r\n");
  EXPECT_EQ(dos.FileContents("C:\\APPS\\SETUP.EXE"), "MZ");
  // The copy box with its title, its name row blanked after the last file.
  EXPECT_NE(Row(8).find("Now copying to C:\\APPS"), std::string::npos);
  // Two opposite corners fix the box to columns 23 to 57 and rows 8 to 14. That leaves the 33
  // columns from 24 to 56 for the file name.
  EXPECT_EQ(toolkit.Model().CharAt(23, 8), 0xDA);   // ┌
  EXPECT_EQ(toolkit.Model().CharAt(57, 14), 0xD9);  // ┘
  EXPECT_EQ(toolkit.Model().AttrAt(23, 8), 27);
  EXPECT_EQ(toolkit.Model().AttrAt(40, 11), 30);
  EXPECT_EQ(toolkit.Model().Text(24, 11, 33), std::string(33, ' '));
  EXPECT_NE(Row(1).find("  Product  "), std::string::npos);
  EXPECT_NE(Row(25).find("  Footer  "), std::string::npos);
}

TEST_F(CopyingTest, EachFileIsNamedOnRow11InTheBoxWhileItIsCopied) {
  dos.AddFile("A:\\FIRST.TXT", "1");
  dos.AddFile("A:\\SECOND.TXT", "2");
  std::vector<std::string> row11;
  // Called as each source file is opened, so the name has to be on the screen before any of the
  // file is read.
  dos.on_source_open = [&](std::string_view) {
    row11.push_back(screen::TrimText('B', ' ', toolkit.Model().Text(24, 11, 33)));
  };
  CopyAllDisks(toolkit, dos, session);
  EXPECT_EQ(row11, (std::vector<std::string>{"FIRST.TXT", "SECOND.TXT"}));
}

TEST_F(CopyingTest, FurtherDisksArePromptedForAndCopiedAfterEnter) {
  ThreeDisks();
  // Everything is queued before the call: at each prompt the disk is changed first and then the
  // key is read. A missing step would leave the old disk in the drive for the next prompt.
  ChangeDisk();
  Answer(kKeyEnter);
  ChangeDisk();
  Answer(kKeyEnter);
  CopyAllDisks(toolkit, dos, session);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(SawOnRow(25, " Press ENTER to continue or ESC to abort "));
  EXPECT_TRUE(Shows(seen[0], "Please insert disk #2 into drive A"));
  EXPECT_TRUE(Shows(seen[1], "Please insert disk #3 into drive A"));
  EXPECT_TRUE(Copied("ONE.TXT"));
  EXPECT_EQ(dos.FileContents("C:\\APPS\\TWO.TXT"), "22");
  EXPECT_EQ(dos.FileContents("C:\\APPS\\THREE.TXT"), "333");
  // After Enter the copy box and the footer bar came back.
  EXPECT_NE(Row(8).find("Now copying to C:\\APPS"), std::string::npos);
  EXPECT_NE(Row(25).find("  Footer  "), std::string::npos);
  EXPECT_FALSE(Shows(toolkit.Model(), "Please insert"));
}

TEST_F(CopyingTest, EscAtThePromptForDisk2Of3SkipsThatDiskOnly) {
  ThreeDisks();
  // Disk 2 is put in even though Esc follows, so that the next change brings disk 3.
  ChangeDisk();
  Answer(kKeyEsc);
  ChangeDisk();
  Answer(kKeyEnter);
  // The outcome holds the number shown in the prompt, counted from 1, and not the fake's index.
  EXPECT_EQ(CopyAllDisks(toolkit, dos, session).skipped_disks, std::vector<int>{2});
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_TRUE(Copied("ONE.TXT"));
  EXPECT_FALSE(Copied("TWO.TXT"));
  EXPECT_TRUE(Copied("THREE.TXT"));
}

TEST_F(CopyingTest, AfterEscAtOnePromptEnterAtTheNextBringsTheCopyBoxBack) {
  ThreeDisks();
  // The screen while disk 3 is being copied.
  screen::ScreenModel copying_disk3;
  // Keeps a copy of the screen, as the model itself goes on changing until the call returns.
  dos.on_source_open = [&](std::string_view path) {
    if (path == "A:\\THREE.TXT") copying_disk3 = toolkit.Model();
  };
  ChangeDisk();
  Answer(kKeyEsc);
  ChangeDisk();
  Answer(kKeyEnter);
  CopyAllDisks(toolkit, dos, session);
  ASSERT_EQ(seen.size(), 2u);
  // Until the next prompt the skipped disk's prompt stays.
  EXPECT_TRUE(Shows(seen[1], "Please insert disk #3 into drive A"));
  // The prompt for disk 3 was drawn while that for disk 2 was still there. Enter has to bring back
  // the whole copy box and footer, with nothing left of either prompt.
  EXPECT_NE(copying_disk3.RowText(8).find("Now copying to C:\\APPS"), std::string::npos);
  EXPECT_FALSE(Shows(copying_disk3, "Please insert"));
  EXPECT_FALSE(Shows(copying_disk3, "Message Box"));
  EXPECT_NE(copying_disk3.RowText(25).find("  Footer  "), std::string::npos);
  EXPECT_TRUE(Copied("THREE.TXT"));
}

// Four keys but only one disk change: Enter with disk 1, Enter with disk 2, Enter with disk 2
// again, then Esc. A wrong disk does not use up the prompt, so the same number is asked for until
// the right disk or Esc comes.
TEST_F(CopyingTest, ADiskCopiedAlreadyIsToldAndTheDiskAskedForAgain) {
  ThreeDisks();
  Answer(kKeyEnter);  // disk 1 is still in the drive
  ChangeDisk();
  Answer(kKeyEnter);  // now disk 2 is
  Answer(kKeyEnter);  // and still is at the prompt for disk 3
  Answer(kKeyEsc);    // which is then skipped
  const CopyOutcome outcome = CopyAllDisks(toolkit, dos, session);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(Shows(seen[0], "Please insert disk #2 into drive A"));
  EXPECT_TRUE(Shows(seen[1], "This is disk #1, please insert disk #2"));
  EXPECT_TRUE(Shows(seen[2], "Please insert disk #3 into drive A"));
  EXPECT_TRUE(Shows(seen[3], "This is disk #2, please insert disk #3"));
  // Asked again over the copy box, not over the box of the question before.
  EXPECT_FALSE(Shows(seen[1], "Please insert"));
  EXPECT_NE(seen[1].RowText(25).find("Press ENTER to continue or ESC to abort"), std::string::npos);
  EXPECT_EQ(dos.FileContents("C:\\APPS\\ONE.TXT"), "1");
  EXPECT_EQ(dos.FileContents("C:\\APPS\\TWO.TXT"), "22");
  EXPECT_FALSE(Copied("THREE.TXT"));
  // Only disk 3 counts as skipped. Disk 2 was copied on its second question, and a repeated
  // question leaves no trace in the outcome.
  EXPECT_EQ(outcome.skipped_disks, std::vector<int>{3});
}

TEST_F(CopyingTest, WhatWasLeftOutIsInTheOutcome) {
  ThreeDisks();
  dos.AddFileOnDisk(2, "A:\\FOUR.TXT", "4444");
  dos.AddDirectory("C:\\APPS");
  // The read-only file in the target directory keeps its namesake on disk 3 from being copied,
  // which gives the outcome a failed file besides the skipped disk.
  dos.AddFile("C:\\APPS\\FOUR.TXT", "locked", dos::kAttrReadOnly);
  ChangeDisk();
  Answer(kKeyEsc);  // disk 2
  ChangeDisk();
  Answer(kKeyEnter);  // disk 3
  Answer(kKeyEnter);  // "Unable to copy FOUR.TXT"
  const CopyOutcome outcome = CopyAllDisks(toolkit, dos, session);
  EXPECT_FALSE(outcome.Complete());
  EXPECT_EQ(outcome.skipped_disks, std::vector<int>{2});
  EXPECT_TRUE(outcome.unreadable_disks.empty());
  // Counts FOUR.TXT alone. TWO.TXT is missing as well, but it belongs to the skipped disk and was
  // never tried.
  EXPECT_EQ(outcome.files_not_copied, 1u);
  EXPECT_EQ(MissingText(outcome), "disk #2 skipped, 1 file not copied");
}

TEST(MissingTextTest, NamesWhatIsMissing) {
  // The initializers give the skipped disks, the unreadable disks, the number of files not copied
  // and the drive that was not saved; a drive left out means that none failed. In the text the
  // drive comes first, and one disk or file takes the singular.
  const struct {
    CopyOutcome outcome;
    const char* text;
  } kCases[] = {
      {{{2}, {}, 0}, "disk #2 skipped"},
      {{{2, 4}, {3}, 0}, "disks #2, #4 skipped, disk #3 unreadable"},
      {{{}, {}, 3}, "3 files not copied"},
      {{{}, {5}, 1}, "disk #5 unreadable, 1 file not copied"},
      {{{}, {}, 0, 'C'}, "drive C not saved"},
      {{{2}, {}, 1, 'D'}, "drive D not saved, disk #2 skipped, 1 file not copied"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // Any single entry is enough to make the outcome incomplete, while the default outcome after
    // the loop has none and is complete.
    EXPECT_FALSE(c.outcome.Complete());
    EXPECT_EQ(MissingText(c.outcome), c.text);
  }
  EXPECT_TRUE(CopyOutcome{}.Complete());
}

TEST(MissingTextTest, DisksAreCountedWhenTheirNumbersDoNotFit) {
  // Eight disks skipped: their numbers and the files would not fit in the 49 characters a
  // message box leaves after "Installation incomplete: " (the counts may still be longer).
  const CopyOutcome many{{2, 3, 4, 5, 6, 7, 8, 9}, {10}, 12};
  // The counts alone make 55 characters here, more than the 49 asked for. There is no shorter
  // form, so the text is returned whole and not cut.
  EXPECT_EQ(MissingText(many, 49), "8 disks skipped, 1 disk unreadable, 12 files not copied");
  // Without a width the numbers are listed however long the text gets.
  EXPECT_EQ(MissingText(many),
            "disks #2, #3, #4, #5, #6, #7, #8, #9 skipped, disk #10 "
            "unreadable, 12 files not copied");
  const CopyOutcome skipped{{2, 3, 4, 5, 6, 7, 8, 9}, {}, 12};
  // With its numbers this text would take 65 characters; the counts bring it to 36.
  EXPECT_EQ(MissingText(skipped, 49), "8 disks skipped, 12 files not copied");
  const CopyOutcome few{{2, 4}, {}, 3};
  // With its numbers this text has 40 characters, so it fits and keeps them.
  EXPECT_EQ(MissingText(few, 49), "disks #2, #4 skipped, 3 files not copied");
}

TEST_F(CopyingTest, TheScreenIsShownWhileTheDisksAreCopiedNotOnlyAtTheirPrompts) {
  ThreeDisks();
  // What the terminal shows as each file is opened.
  std::map<std::string, screen::ScreenModel> shown;
  // Takes the last frame sent to the terminal and not the toolkit's model, which may already hold
  // changes that nobody has seen yet.
  dos.on_source_open = [&](std::string_view path) { shown[std::string(path)] = term.last_frame(); };
  ChangeDisk();
  Answer(kKeyEnter);
  ChangeDisk();
  Answer(kKeyEnter);
  CopyAllDisks(toolkit, dos, session);
  for (const auto& [path, name] :
       {std::pair{"A:\\ONE.TXT", "ONE.TXT"}, std::pair{"A:\\TWO.TXT", "TWO.TXT"},
        std::pair{"A:\\THREE.TXT", "THREE.TXT"}}) {
    SCOPED_TRACE(path);
    // Needed before the lookup below, which would otherwise add an empty screen for a path that
    // was never opened.
    ASSERT_TRUE(shown.count(path));
    const screen::ScreenModel& frame = shown[path];
    EXPECT_NE(frame.RowText(8).find("Now copying to C:\\APPS"), std::string::npos);
    EXPECT_EQ(screen::TrimText('B', ' ', frame.Text(24, 11, 33)), name);
    EXPECT_FALSE(Shows(frame, "Please insert"));
    EXPECT_NE(frame.RowText(25).find("  Footer  "), std::string::npos);
  }
}

// Drawing to the terminal is limited by time. The same four files are copied twice, once with the
// clock standing still and once with it moving on by the whole interval at each file.
TEST_F(CopyingTest, FilesFollowingEachOtherAreShownAtMostEveryInterval) {
  const std::vector<std::string> names{"A.TXT", "B.TXT", "C.TXT", "D.TXT"};
  for (const std::string& name : names) dos.AddFile("A:\\" + name, "x");
  for (bool clock_moves : {false, true}) {
    SCOPED_TRACE(clock_moves ? "each file takes longer than the interval" : "no time passes");
    std::vector<std::string> names_shown;
    dos.on_source_open = [&](std::string_view) {
      // Reads the frame before the clock moves, so it is the one shown up to this file's opening.
      // With a moving clock it may still carry the name of the file before.
      names_shown.push_back(screen::TrimText('B', ' ', term.last_frame().Text(24, 11, 33)));
      if (clock_moves) term.waiter().Advance(kCopyPresentInterval);
    };
    // The counter runs on through both passes, so only the difference belongs to this one.
    const int before = term.presentations();
    CopyAllDisks(toolkit, dos, session);
    if (clock_moves) {
      // Each file's name reached the terminal while it was copied (after its first block):
      // the frame shown as the next file is opened, and the last frame, hold them all.
      names_shown.push_back(screen::TrimText('B', ' ', term.last_frame().Text(24, 11, 33)));
      // Compared as sets, since a name may be seen in two frames; what matters is that none of the
      // four is left out.
      EXPECT_EQ(std::set<std::string>(names_shown.begin(), names_shown.end()),
                std::set<std::string>(names.begin(), names.end()));
    } else {
      // The new disk is shown at once, with its first file; no time, no other frame.
      EXPECT_EQ(names_shown, std::vector<std::string>(names.size(), "A.TXT"));
      // The standing clock allows one frame for the entire disk, so even the name row blanked at
      // the end does not reach the terminal.
      EXPECT_EQ(term.presentations() - before, 1);
    }
  }
}

TEST_F(CopyingTest, TheBarOnRow13CountsTheBytesOfTheDisksFiles) {
  const std::size_t kMegabyte = 1024 * 1024;
  dos.AddFile("A:\\A.DAT", std::string(kMegabyte, 'a'));
  dos.AddFile("A:\\B.DAT", std::string(3 * kMegabyte, 'b'));
  std::vector<std::string> bars;
  // The bar is read at each opening, so it counts the files finished before: nothing for A.DAT,
  // and one of four megabytes for B.DAT.
  dos.on_source_open = [&](std::string_view) {
    bars.push_back(toolkit.Model().Text(kCopyBarLeft, kCopyBarRow, 31));
  };
  CopyAllDisks(toolkit, dos, session);
  const std::string done(1, static_cast<char>(kCopyBarDone));
  const std::string to_do(1, static_cast<char>(kCopyBarToDo));
  // Builds the expected bar of 31 cells: the given number of filled ones, then the rest still to
  // do. A quarter of 31 is 7.75, which is rounded down to 7.
  auto bar = [&](int filled) {
    std::string out;
    for (int i = 0; i < 31; ++i) out += i < filled ? done : to_do;
    return out;
  };
  // Empty at the start, a quarter (7 of 31 cells) after the first of four megabytes, full
  // at the end; in the box's colours, between its borders.
  EXPECT_EQ(bars, (std::vector<std::string>{bar(0), bar(7)}));
  EXPECT_EQ(toolkit.Model().Text(kCopyBarLeft, kCopyBarRow, 31), bar(31));
  EXPECT_EQ(toolkit.Model().AttrAt(kCopyBarLeft, kCopyBarRow), kCopyBoxInteriorAttr);
  // The 31 cells and one blank on each side fill the 33 columns inside the box.
  EXPECT_EQ(toolkit.Model().CharAt(kCopyBarLeft - 1, kCopyBarRow), ' ');
  EXPECT_EQ(toolkit.Model().CharAt(kCopyBarRight + 1, kCopyBarRow), ' ');
  EXPECT_EQ(toolkit.Model().CharAt(kCopyBoxRight, kCopyBarRow), 0xB3);  // │
}

TEST_F(CopyingTest, ALongFileNameIsCutToTheBoxAndItsMessage) {
  const std::string name(200, 'N');
  dos.AddFile("A:\\" + name, "x");
  // The failing rename makes the long name appear in the message box as well, so one file tests
  // both cuts.
  dos.FailOn(dos::FakeOp::kRename, "", dos::kErrorAccessDenied);
  std::string row11;
  dos.on_source_open = [&](std::string_view) { row11 = toolkit.Model().RowText(11); };
  Answer(kKeyEnter);
  CopyAllDisks(toolkit, dos, session);
  // Inside the box's borders on row 11; the message box within the screen's 80 columns.
  EXPECT_EQ(row11.substr(22, 35), "\xB3" + std::string(33, 'N') + "\xB3");
  ASSERT_EQ(seen.size(), 1u);
  // "Unable to copy " has 15 characters, and 59 of the name make 74. With its borders and margins
  // the box then takes all 80 columns.
  EXPECT_TRUE(Shows(seen[0], "Unable to copy " + std::string(59, 'N')));
  EXPECT_EQ(seen[0].CharAt(1, 10), 0xBA);  // ║: the box just fits
  EXPECT_EQ(seen[0].CharAt(80, 10), 0xBA);
}

TEST_F(CopyingTest, OnlyOrdinaryAndReadOnlyFilesOfTheRootAreCopied) {
  dos.AddFile("A:\\PLAIN.TXT", "p");
  // The archive bit must not matter, and read-only must not keep a file from being copied.
  dos.AddFile("A:\\LOCKED.TXT", "r", dos::kAttrReadOnly | dos::kAttrArchive);
  dos.AddFile("A:\\HIDDEN.TXT", "h", dos::kAttrHidden);
  dos.AddFile("A:\\SYSTEM.TXT", "s", dos::kAttrSystem);
  dos.AddFile("A:\\SUB\\INNER.TXT", "i");
  CopyAllDisks(toolkit, dos, session);
  EXPECT_TRUE(Copied("PLAIN.TXT"));
  EXPECT_EQ(dos.FileContents("C:\\APPS\\LOCKED.TXT"), "r");  // opened for reading only
  EXPECT_FALSE(Copied("HIDDEN.TXT"));
  EXPECT_FALSE(Copied("SYSTEM.TXT"));
  EXPECT_FALSE(Copied("SUB"));
  EXPECT_FALSE(Copied("INNER.TXT"));
  // Files passed over for their attributes are not failures, so the user is told nothing about
  // them.
  EXPECT_TRUE(seen.empty());
}

TEST_F(CopyingTest, AFileThatCannotBeCopiedIsReportedAndTheOthersStillAre) {
  dos.AddFile("A:\\A.TXT", "a");
  dos.AddFile("A:\\B.TXT", "b");
  dos.AddFile("A:\\C.TXT", "c");
  // The failure is set on the rename to the final name, the step that puts a copied file in place.
  // By then the file's data has been read and written.
  dos.FailOn(dos::FakeOp::kRename, "C:\\APPS\\B.TXT", dos::kErrorAccessDenied);
  Answer(kKeyEsc);  // Esc goes on as Enter does
  CopyAllDisks(toolkit, dos, session);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(Saw("Unable to copy B.TXT"));
  EXPECT_TRUE(Saw("Message Box"));
  EXPECT_TRUE(Copied("A.TXT"));
  EXPECT_FALSE(Copied("B.TXT"));
  EXPECT_TRUE(Copied("C.TXT"));
  // The message is gone and the copy box is whole again.
  EXPECT_FALSE(Shows(toolkit.Model(), "Unable"));
  EXPECT_NE(Row(8).find("Now copying to C:\\APPS"), std::string::npos);
}

TEST_F(CopyingTest, AFullDiskIsReportedAndKeepsTheInstalledFile) {
  dos.AddFile("A:\\BIG.DAT", std::string(10000, 'x'));
  dos.AddFile("A:\\SMALL.DAT", "");
  dos.AddDirectory("C:\\APPS");
  dos.AddFile("C:\\APPS\\BIG.DAT", "the version installed before");
  // Room for half of the 10000 bytes, so the write fails midway. The empty file needs no room and
  // still has to arrive.
  dos.drive('C').write_room = 5000;
  Answer(kKeyEnter);
  CopyAllDisks(toolkit, dos, session);
  EXPECT_TRUE(Saw("Unable to copy BIG.DAT"));
  // The old file survives because the new data takes over its name only once it is complete.
  EXPECT_EQ(dos.FileContents("C:\\APPS\\BIG.DAT"), "the version installed before");
  EXPECT_EQ(dos.FileContents("C:\\APPS\\SMALL.DAT"), "");
  // The failing path has to close its files too; otherwise each failed copy would use up handles.
  EXPECT_EQ(dos.OpenHandles(), 0u);
}

TEST_F(CopyingTest, TheTargetDriveIsFlushedOnceAfterTheLastFileOfTheLastDisk) {
  ThreeDisks();
  bool last_file_there = false;
  std::string box_title;
  // Called at the flush itself, so it can tell whether the last disk's file was already in place
  // and whether the copy box was still on the screen.
  dos.on_flush = [&] {
    last_file_there = dos.FileContents("C:\\APPS\\THREE.TXT") == "333";
    box_title = Row(8);
  };
  ChangeDisk();
  Answer(kKeyEnter);
  ChangeDisk();
  Answer(kKeyEnter);
  const CopyOutcome outcome = CopyAllDisks(toolkit, dos, session);
  // DOS numbers drives from 1 for A, so 3 is drive C. A single entry means one flush for all three
  // disks, not one for each.
  EXPECT_EQ(dos.flushed_drives, std::vector<int>{3});
  EXPECT_TRUE(last_file_there);
  EXPECT_NE(box_title.find("Now copying to C:\\APPS"), std::string::npos);
  EXPECT_TRUE(outcome.Complete());
  EXPECT_EQ(outcome.files_copied, 3u);
}

TEST_F(CopyingTest, ACopyThatWroteNoFileFlushesNothing) {
  const struct {
    const char* name;
    bool files_on_disk;
    bool copies_fail;
  } kCases[] = {
      {"a disk with no files", false, false},
      {"every copy failing", true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fake of its own, with its own drives, because files, failures and recorded
    // flushes would carry over from case to case.
    testing::WatchedDos fresh;
    fresh.AddDrive('A', dos::DriveKind::kFloppy1440K);
    fresh.AddDrive('C', dos::DriveKind::kFixed);
    if (c.files_on_disk) fresh.AddFile("A:\\ONE.TXT", "1");
    if (c.copies_fail) {
      fresh.FailOn(dos::FakeOp::kRename, "", dos::kErrorAccessDenied);
      Answer(kKeyEnter);  // "Unable to copy ONE.TXT"
    }
    const CopyOutcome outcome = CopyAllDisks(toolkit, fresh, session);
    EXPECT_TRUE(fresh.flushed_drives.empty());
    // The null character means that no drive failed to be saved. A flush that was not needed must
    // not count as one that failed.
    EXPECT_EQ(outcome.unsaved_drive, '\0');
  }
}

TEST_F(CopyingTest, AFailedFlushLeavesTheCopyIncomplete) {
  dos.AddFile("A:\\ONE.TXT", "1");
  dos.FailOn(dos::FakeOp::kFlushDrive, "C:\\", dos::kErrorWriteFault);
  const CopyOutcome outcome = CopyAllDisks(toolkit, dos, session);
  // The flush was tried once and not repeated after its error.
  EXPECT_EQ(dos.flushed_drives, std::vector<int>{3});
  EXPECT_FALSE(outcome.Complete());
  EXPECT_EQ(outcome.unsaved_drive, 'C');
  EXPECT_EQ(MissingText(outcome), "drive C not saved");
  EXPECT_EQ(term.keys_read(), 0);  // told by the summary, not by a message of its own
}

TEST_F(CopyingTest, ADiskThatCannotBeReadIsReportedAndCopyingGoesOn) {
  ThreeDisks();
  ChangeDisk();
  // The failure begins at the prompt for disk 2, after disk 1 has been copied, so only the search
  // for disk 2's files meets it.
  term.PushAction([this](const screen::ScreenModel&) {
    dos.FailOn(dos::FakeOp::kFindFirst, "", dos::kErrorDriveNotReady);  // no disk in A
  });
  Answer(kKeyEnter);  // disk 2
  // Ends the failure while the message is still on the screen, so that disk 3 can be read after
  // it.
  term.PushAction([this](const screen::ScreenModel&) { dos.ClearFailures(); });
  Answer(kKeyEnter);  // the message
  ChangeDisk();
  Answer(kKeyEnter);  // disk 3
  const CopyOutcome outcome = CopyAllDisks(toolkit, dos, session);
  // The user answered with Enter, so the disk is listed as unreadable and not as skipped.
  EXPECT_EQ(outcome.unreadable_disks, std::vector<int>{2});
  EXPECT_TRUE(outcome.skipped_disks.empty());
  // Three answers: the prompt for disk 2, the message about it, and the prompt for disk 3. An
  // unreadable disk is not asked for a second time.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(Shows(seen[1], "Unable to read disk #2 in drive A"));
  EXPECT_TRUE(Shows(seen[2], "Please insert disk #3 into drive A"));
  EXPECT_TRUE(Copied("ONE.TXT"));
  EXPECT_FALSE(Copied("TWO.TXT"));
  EXPECT_TRUE(Copied("THREE.TXT"));
}

TEST_F(CopyingTest, ADiskWithNoFilesIsNotAnError) {
  dos.AddFileOnDisk(0, "A:\\ONE.TXT", "1");
  session.DiskCount = 2;
  ChangeDisk();
  Answer(kKeyEnter);
  // An empty disk leaves nothing undone, so the outcome stays complete and the only screen
  // answered is the prompt for the disk.
  EXPECT_TRUE(CopyAllDisks(toolkit, dos, session).Complete());
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_FALSE(Saw("Unable"));
}

TEST_F(CopyingTest, AnExistingTargetDirectoryIsUsedAndItsFilesOverwritten) {
  dos.AddDirectory("C:\\APPS");
  dos.AddFile("C:\\APPS\\A.TXT", "old");
  dos.AddFile("A:\\A.TXT", "new");
  // Making a directory is set to fail, so the copy can succeed only by going on with the one that
  // is there.
  dos.FailOn(dos::FakeOp::kMakeDirectory, "", dos::kErrorAccessDenied);
  CopyAllDisks(toolkit, dos, session);
  EXPECT_EQ(dos.FileContents("C:\\APPS\\A.TXT"), "new");
}

// A file with the target's name does not stop the run the way a directory that cannot be made
// does. The failure shows up at each file instead, so two files need two answers.
TEST_F(CopyingTest, AFileInPlaceOfTheTargetDirectoryMakesEveryCopyFailWithAMessage) {
  dos.AddFile("C:\\APPS", "not a directory");
  dos.AddFile("A:\\A.TXT", "a");
  dos.AddFile("A:\\B.TXT", "b");
  Answer(kKeyEnter);
  Answer(kKeyEnter);
  CopyAllDisks(toolkit, dos, session);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(Shows(seen[0], "Unable to copy A.TXT"));
  EXPECT_TRUE(Shows(seen[1], "Unable to copy B.TXT"));
  // The file in the way is left as it was.
  EXPECT_EQ(dos.FileContents("C:\\APPS"), "not a directory");
}

// Without a target directory no file can be copied, so the run ends with a run-time error instead
// of a message for each file. The error carries the DOS error code and the segment of the copying
// code.
TEST_F(CopyingTest, ATargetDirectoryThatCannotBeMadeStopsTheRun) {
  const struct {
    std::string target_dir;
    int error;
  } kCases[] = {
      {"NO\\SUCH", dos::kErrorPathNotFound},  // its parent is missing
      {"", dos::kErrorAccessDenied},          // the drive's root
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.target_dir);
    session.InstallDescription.TargetDir = c.target_dir;
    dos.AddFile("A:\\A.TXT", "a");
    try {
      CopyAllDisks(toolkit, dos, session);
      // Reached only if nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << "no run-time error";
    } catch (const runtime::RunTimeError& error) {
      EXPECT_EQ(error.code, c.error);
      EXPECT_EQ(error.where.segment, kSegmentCopying);
    }
    EXPECT_EQ(dos.Find("C:\\APPS\\A.TXT"), nullptr);
  }
}

TEST_F(CopyingTest, ALongTargetDirectoryIsCutInTheTitleOnly) {
  session.InstallDescription.TargetDir = "PRODUCTS1234567";
  dos.AddFile("A:\\A.TXT", "a");
  CopyAllDisks(toolkit, dos, session);
  // The title keeps 31 characters: "Now copying to C:\" and 13 of the directory.
  EXPECT_NE(Row(8).find("Now copying to C:\\PRODUCTS12345"), std::string::npos);
  // One character more than the title may keep: the 14th of the directory must be missing.
  EXPECT_EQ(Row(8).find("PRODUCTS123456"), std::string::npos);
  // The files go to the directory with its full name, so the cut must not reach the path itself.
  EXPECT_EQ(dos.FileContents("C:\\PRODUCTS1234567\\A.TXT"), "a");
}

}  // namespace
}  // namespace installer
