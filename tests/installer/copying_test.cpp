#include "installer/copying.h"

#include <gtest/gtest.h>

#include <string>

#include "install_fixture.h"
#include "installer/dos/runtime_error.h"

namespace installer {
namespace {

using screen::kKeyEnter;
using screen::kKeyEsc;

class CopyingTest : public testing::InstallFixture {
 protected:
  // One file named after its disk on each of the three disks of drive A.
  void ThreeDisks() {
    dos.AddFileOnDisk(0, "A:\\ONE.TXT", "1");
    dos.AddFileOnDisk(1, "A:\\TWO.TXT", "22");
    dos.AddFileOnDisk(2, "A:\\THREE.TXT", "333");
    session.DiskCount = 3;
  }
  bool Copied(const std::string& name) const { return dos.Find("C:\\APPS\\" + name) != nullptr; }
};

TEST_F(CopyingTest, DiskOneIsCopiedWithoutAPromptIntoANewTargetDirectory) {
  dos.AddFile("A:\\INSTALL.DAT", "x\r\n");
  dos.AddFile("A:\\SETUP.EXE", "MZ");
  CopyAllDisks(toolkit, dos, session);
  EXPECT_EQ(term.keys_read(), 0);
  ASSERT_NE(dos.Find("C:\\APPS"), nullptr);
  EXPECT_TRUE(dos.Find("C:\\APPS")->directory);
  EXPECT_EQ(dos.FileContents("C:\\APPS\\INSTALL.DAT"), "x\r\n");
  EXPECT_EQ(dos.FileContents("C:\\APPS\\SETUP.EXE"), "MZ");
  // The copy box with its title, its interior blanked after the last file.
  EXPECT_NE(Row(8).find("Now copying to C:\\APPS"), std::string::npos);
  EXPECT_EQ(toolkit.model().CharAt(23, 8), 0xDA);   // ┌
  EXPECT_EQ(toolkit.model().CharAt(57, 14), 0xD9);  // ┘
  EXPECT_EQ(toolkit.model().AttrAt(23, 8), 27);
  EXPECT_EQ(toolkit.model().AttrAt(40, 11), 30);
  EXPECT_EQ(toolkit.model().Text(24, 11, 33), std::string(33, ' '));
  EXPECT_NE(Row(1).find("  Product  "), std::string::npos);
  EXPECT_NE(Row(25).find("  Footer  "), std::string::npos);
}

TEST_F(CopyingTest, EachFileIsNamedOnRow11InTheBoxWhileItIsCopied) {
  dos.AddFile("A:\\FIRST.TXT", "1");
  dos.AddFile("A:\\SECOND.TXT", "2");
  std::vector<std::string> row11;
  dos.on_source_open = [&](std::string_view) {
    row11.push_back(screen::TrimText('B', ' ', toolkit.model().Text(24, 11, 33)));
  };
  CopyAllDisks(toolkit, dos, session);
  EXPECT_EQ(row11, (std::vector<std::string>{"FIRST.TXT", "SECOND.TXT"}));
}

TEST_F(CopyingTest, FurtherDisksArePromptedForAndCopiedAfterEnter) {
  ThreeDisks();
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
  EXPECT_FALSE(Shows(toolkit.model(), "Please insert"));
}

TEST_F(CopyingTest, EscAtThePromptForDisk2Of3SkipsThatDiskOnly) {
  ThreeDisks();
  ChangeDisk();
  Answer(kKeyEsc);
  ChangeDisk();
  Answer(kKeyEnter);
  CopyAllDisks(toolkit, dos, session);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_TRUE(Copied("ONE.TXT"));
  EXPECT_FALSE(Copied("TWO.TXT"));
  EXPECT_TRUE(Copied("THREE.TXT"));
}

TEST_F(CopyingTest, AfterEscAtOnePromptEnterAtTheNextBringsTheCopyBoxBack) {
  ThreeDisks();
  // The screen while disk 3 is being copied.
  screen::ScreenModel copying_disk3;
  dos.on_source_open = [&](std::string_view path) {
    if (path == "A:\\THREE.TXT") copying_disk3 = toolkit.model();
  };
  ChangeDisk();
  Answer(kKeyEsc);
  ChangeDisk();
  Answer(kKeyEnter);
  CopyAllDisks(toolkit, dos, session);
  ASSERT_EQ(seen.size(), 2u);
  // Until the next prompt the skipped disk's prompt stays.
  EXPECT_TRUE(Shows(seen[1], "Please insert disk #3 into drive A"));
  EXPECT_NE(copying_disk3.RowText(8).find("Now copying to C:\\APPS"), std::string::npos);
  EXPECT_FALSE(Shows(copying_disk3, "Please insert"));
  EXPECT_FALSE(Shows(copying_disk3, "Message Box"));
  EXPECT_NE(copying_disk3.RowText(25).find("  Footer  "), std::string::npos);
  EXPECT_TRUE(Copied("THREE.TXT"));
}

TEST_F(CopyingTest, WhateverDiskIsInTheDriveIsCopiedAsTheOneAskedFor) {
  ThreeDisks();
  Answer(kKeyEnter);  // disk 1 is still in the drive
  Answer(kKeyEsc);
  CopyAllDisks(toolkit, dos, session);
  EXPECT_TRUE(Copied("ONE.TXT"));
  EXPECT_FALSE(Copied("TWO.TXT"));
}

TEST_F(CopyingTest, OnlyOrdinaryAndReadOnlyFilesOfTheRootAreCopied) {
  dos.AddFile("A:\\PLAIN.TXT", "p");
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
  EXPECT_TRUE(seen.empty());
}

TEST_F(CopyingTest, AFileThatCannotBeCopiedIsReportedAndTheOthersStillAre) {
  dos.AddFile("A:\\A.TXT", "a");
  dos.AddFile("A:\\B.TXT", "b");
  dos.AddFile("A:\\C.TXT", "c");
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
  EXPECT_FALSE(Shows(toolkit.model(), "Unable"));
  EXPECT_NE(Row(8).find("Now copying to C:\\APPS"), std::string::npos);
}

TEST_F(CopyingTest, AFullDiskIsReportedAndKeepsTheInstalledFile) {
  dos.AddFile("A:\\BIG.DAT", std::string(10000, 'x'));
  dos.AddFile("A:\\SMALL.DAT", "");
  dos.AddDirectory("C:\\APPS");
  dos.AddFile("C:\\APPS\\BIG.DAT", "the version installed before");
  dos.drive('C').write_room = 5000;
  Answer(kKeyEnter);
  CopyAllDisks(toolkit, dos, session);
  EXPECT_TRUE(Saw("Unable to copy BIG.DAT"));
  EXPECT_EQ(dos.FileContents("C:\\APPS\\BIG.DAT"), "the version installed before");
  EXPECT_EQ(dos.FileContents("C:\\APPS\\SMALL.DAT"), "");
  EXPECT_EQ(dos.OpenHandles(), 0u);
}

TEST_F(CopyingTest, ADiskThatCannotBeReadIsReportedAndCopyingGoesOn) {
  ThreeDisks();
  ChangeDisk();
  term.PushAction([this](const screen::ScreenModel&) {
    dos.FailOn(dos::FakeOp::kFindFirst, "", dos::kErrorDriveNotReady);  // no disk in A
  });
  Answer(kKeyEnter);  // disk 2
  term.PushAction([this](const screen::ScreenModel&) { dos.ClearFailures(); });
  Answer(kKeyEnter);  // the message
  ChangeDisk();
  Answer(kKeyEnter);  // disk 3
  CopyAllDisks(toolkit, dos, session);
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
  CopyAllDisks(toolkit, dos, session);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_FALSE(Saw("Unable"));
}

TEST_F(CopyingTest, AnExistingTargetDirectoryIsUsedAndItsFilesOverwritten) {
  dos.AddDirectory("C:\\APPS");
  dos.AddFile("C:\\APPS\\A.TXT", "old");
  dos.AddFile("A:\\A.TXT", "new");
  dos.FailOn(dos::FakeOp::kMakeDirectory, "", dos::kErrorAccessDenied);
  CopyAllDisks(toolkit, dos, session);
  EXPECT_EQ(dos.FileContents("C:\\APPS\\A.TXT"), "new");
}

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
  EXPECT_EQ(dos.FileContents("C:\\APPS"), "not a directory");
}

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
      ADD_FAILURE() << "no run-time error";
    } catch (const dos::RunTimeError& error) {
      EXPECT_EQ(error.code, c.error);
      EXPECT_EQ(error.where.segment, dos::kSegmentCopying);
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
  EXPECT_EQ(Row(8).find("PRODUCTS123456"), std::string::npos);
  EXPECT_EQ(dos.FileContents("C:\\PRODUCTS1234567\\A.TXT"), "a");
}

}  // namespace
}  // namespace installer
