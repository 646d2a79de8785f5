#include "tests/support/fake_dos.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/installer/dos/dos_helpers.h"

namespace dos {
namespace {

using ::testing::ElementsAre;

using testing::Bytes;
using testing::Found;

class FakeDosTest : public ::testing::Test {
 protected:
  FakeDosTest() {
    fake_.AddDrive('A', DriveKind::kFloppy1440K, 2);
    fake_.AddDrive('C', DriveKind::kFixed);
    fake_.AddDrive('F', DriveKind::kRemote);
  }
  FakeDos fake_;
};

TEST_F(FakeDosTest, KindsAnswerTheDriveQueries) {
  EXPECT_EQ(fake_.RemovableMedia(1), Media::kRemovable);
  EXPECT_EQ(fake_.RemovableMedia(3), Media::kFixed);
  EXPECT_EQ(fake_.RemovableMedia(6), Media::kFailed);
  EXPECT_EQ(fake_.RemovableMedia(2), Media::kFailed);
  EXPECT_EQ(fake_.RemoteDrive(6), Remote::kRemote);
  EXPECT_EQ(fake_.RemoteDrive(3), Remote::kLocal);
  EXPECT_EQ(fake_.RemoteDrive(2), Remote::kFailed);
  EXPECT_EQ(fake_.FatCount(3).value, 2);
  EXPECT_FALSE(fake_.FatCount(6).ok());
  EXPECT_EQ(fake_.DiskSize(1), 1457664);
  EXPECT_EQ(fake_.DiskSize(2), -1);
  fake_.current_drive = 1;
  EXPECT_EQ(fake_.DiskSize(kCurrentDrive), 1457664);
  fake_.drive('A').disks.clear();
  EXPECT_EQ(fake_.FreeSpace(1), -1);
  EXPECT_FALSE(fake_.FatCount(1).ok());
  SearchRec rec;
  EXPECT_EQ(fake_.FindFirst("A:\\*.*", kAttrArchive, rec), kErrorDriveNotReady);
}

TEST_F(FakeDosTest, SearchKeepsDosRulesAndDiskChangeSwapsTheTree) {
  fake_.AddFile("A:\\INSTALL.DAT", "data");
  fake_.AddFile("A:\\HIDDEN.SYS", "", kAttrHidden | kAttrSystem);
  fake_.AddFile("A:\\SUB\\INNER.TXT", "");
  fake_.AddFileOnDisk(1, "A:\\DISK2.TXT", "two");
  EXPECT_THAT(Found(fake_, "A:\\*.*", kAttrArchive), ElementsAre("INSTALL.DAT"));
  EXPECT_THAT(Found(fake_, "a:\\*.*", kAttrDirectory), ElementsAre("INSTALL.DAT", "SUB"));
  EXPECT_THAT(Found(fake_, "A:\\sub\\*.*", kAttrArchive), ElementsAre("INNER.TXT"));
  SearchRec rec;
  EXPECT_EQ(fake_.FindFirst("A:\\NONE\\*.*", kAttrArchive, rec), kErrorPathNotFound);
  EXPECT_EQ(fake_.FindFirst("A:\\*.EXE", kAttrArchive, rec), kErrorNoMoreFiles);
  fake_.ChangeDisks();
  EXPECT_THAT(Found(fake_, "A:\\*.*", kAttrArchive), ElementsAre("DISK2.TXT"));
  fake_.ChangeDisks();
  EXPECT_THAT(Found(fake_, "A:\\*.*", kAttrArchive), ElementsAre("INSTALL.DAT"));
  EXPECT_EQ(fake_.disk_changes, 2);
}

TEST_F(FakeDosTest, FilesKeepReadOnlyAndShortWriteRules) {
  fake_.AddFile("A:\\LOCKED.DAT", "x", kAttrReadOnly | kAttrArchive);
  EXPECT_EQ(fake_.Open("A:\\LOCKED.DAT", OpenMode::kReadWrite).error, kErrorAccessDenied);
  EXPECT_TRUE(fake_.Open("A:\\LOCKED.DAT", OpenMode::kRead).ok());
  EXPECT_EQ(fake_.Create("A:\\LOCKED.DAT", 0).error, kErrorAccessDenied);
  EXPECT_EQ(fake_.Create("C:\\NODIR\\X", 0).error, kErrorPathNotFound);

  ASSERT_EQ(fake_.MakeDirectory("C:\\APPS"), 0);
  EXPECT_EQ(fake_.MakeDirectory("C:\\APPS"), kErrorAccessDenied);
  EXPECT_EQ(fake_.MakeDirectory("C:\\"), kErrorAccessDenied);
  fake_.drive('C').write_room = 3;
  Result<int> h = fake_.Create("C:\\apps\\Out.Txt", 0755);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(fake_.Write(h.value, Bytes("abcdef")).value, 3u);
  EXPECT_EQ(fake_.Write(h.value, Bytes("gh")).value, 0u);
  EXPECT_EQ(fake_.ExecuteBits(h.value), 0755u);
  EXPECT_EQ(fake_.Close(h.value), 0);
  EXPECT_EQ(fake_.FileContents("C:\\APPS\\OUT.TXT"), "abc");
  EXPECT_EQ(fake_.Find("C:\\APPS\\OUT.TXT")->name, "Out.Txt");
  EXPECT_EQ(fake_.OpenHandles(), 1u);
}

TEST_F(FakeDosTest, ScriptedFailuresAndRunsAreRecorded) {
  fake_.AddFile("A:\\BAD.DAT", "xyz");
  fake_.FailOn(FakeOp::kRead, "a:\\bad.dat", kErrorReadFault);
  Result<int> h = fake_.Open("A:\\BAD.DAT", OpenMode::kRead);
  ASSERT_TRUE(h.ok());
  std::uint8_t buf[8];
  EXPECT_EQ(fake_.Read(h.value, buf).error, kErrorReadFault);
  EXPECT_EQ(fake_.Close(h.value), 0);
  EXPECT_EQ(fake_.OpenHandles(), 0u);

  fake_.env["COMSPEC"] = "C:\\COMMAND.COM";
  fake_.on_run = [](const RunRecord& run) { return run.path.empty() ? 2 : 0; };
  EXPECT_EQ(fake_.Exec(fake_.GetEnv("COMSPEC"), "/C A:\\SETUP C APPS A"), 0);
  EXPECT_EQ(fake_.Exec("", ""), 2);
  ASSERT_EQ(fake_.runs.size(), 2u);
  EXPECT_EQ(fake_.runs[0].path, "C:\\COMMAND.COM");
  EXPECT_EQ(fake_.runs[0].params, "/C A:\\SETUP C APPS A");
  EXPECT_EQ(fake_.runs[0].env.at("COMSPEC"), "C:\\COMMAND.COM");

  // DOS takes at most 79 characters of path and 126 of parameters.
  std::string line = "/C A:\\SETUP " + std::string(130, 'x');
  EXPECT_EQ(fake_.Exec(std::string(90, 'P'), line), 0);
  EXPECT_EQ(fake_.runs[2].path, std::string(79, 'P'));
  EXPECT_EQ(fake_.runs[2].params, line.substr(0, 126));

  fake_.shrink_error = kErrorNotEnoughMemory;
  EXPECT_EQ(fake_.ResizeBlock(0x1000), kErrorNotEnoughMemory);
  EXPECT_EQ(fake_.BlockParagraphs(), 0x9000);
  EXPECT_EQ(fake_.ResizeBlock(0xA000), 0);
  EXPECT_THAT(fake_.resizes, ElementsAre(0xA000));
}

}  // namespace
}  // namespace dos
