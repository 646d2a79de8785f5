/*
 * Checks an in-memory DOS by calling it as a client would and then reading back what it records.
 * Tests set a drive's fields, script failures or install a run hook, make the DOS call, then
 * compare the returned error or value with the fake's file tree and its logs of flushes, runs and
 * resizes. Order matters within a test, since settings stay in force for later calls and the logs
 * grow with them.
 */
#include "tests/support/fake_dos.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/installer/dos/dos_helpers.h"

namespace dos {
namespace {

using ::testing::ElementsAre;

using testing::Bytes;

// GoogleTest builds a new fixture for each test, so a setting or log entry from one test can't
// reach another. Calls name drives by number, A being 1, so the drives added here are 1, 3 and 6.
class FakeDosTest : public ::testing::Test {
 protected:
  FakeDosTest() {
    fake_.AddDrive('A', DriveKind::kFloppy1440K, 2);
    fake_.AddDrive('C', DriveKind::kFixed);
    fake_.AddDrive('F', DriveKind::kRemote);
  }
  FakeDos fake_;
};

// What the fake has of its own: the figures a drive kind starts with and the settings
// that change them. The answers it shares with the host layer are in dos_contract_test.cpp.
TEST_F(FakeDosTest, KindsSetTheFiguresAndEachCanBeChanged) {
  const struct {
    int drive;
    std::int32_t size;
    std::int32_t free;
  } kCases[] = {
      {1, 1457664, 1457664},                     // a floppy: its format's size, empty
      {3, 100 * 1024 * 1024, 50 * 1024 * 1024},  // fixed: 100 MB, half of it free
      {6, 1024 * 1024 * 1024, 512 * 1024 * 1024},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.drive);
    EXPECT_EQ(fake_.DiskSize(c.drive), c.size);
    EXPECT_EQ(fake_.FreeSpace(c.drive), c.free);
  }
  EXPECT_FALSE(fake_.FatCount(6).Ok());  // remote: no parameter block

  // Free space is the smaller of the two settings: with free_space at 1234, a write_room of 99
  // gives 99, while 5000 leaves 1234.
  fake_.drive('C').free_space = 1234;
  EXPECT_EQ(fake_.FreeSpace(3), 1234);
  fake_.drive('C').write_room = 99;  // less room than the figure says
  EXPECT_EQ(fake_.FreeSpace(3), 99);
  fake_.drive('C').write_room = 5000;
  EXPECT_EQ(fake_.FreeSpace(3), 1234);
  fake_.drive('C').fats = std::nullopt;
  EXPECT_FALSE(fake_.FatCount(3).Ok());
  fake_.drive('C').media = Media::kFailed;
  EXPECT_EQ(fake_.RemovableMedia(3), Media::kFailed);
  // A and B answer without a drive of their own; an added drive's setting is its answer.
  EXPECT_EQ(fake_.RemovableMedia(2), Media::kRemovable);
  fake_.drive('A').media = Media::kFailed;
  EXPECT_EQ(fake_.RemovableMedia(1), Media::kFailed);

  // An empty drive stays a known drive: free space becomes -1, and identity and search report not
  // ready rather than an invalid drive.
  fake_.drive('A').disks.clear();
  EXPECT_EQ(fake_.FreeSpace(1), -1);
  EXPECT_FALSE(fake_.FatCount(1).Ok());
  EXPECT_EQ(fake_.DiskIdentity(1).error, kErrorDriveNotReady);
  SearchRec rec;
  EXPECT_EQ(fake_.FindFirst("A:\\*.*", kAttrArchive, rec), kErrorDriveNotReady);
}

TEST_F(FakeDosTest, FilesGoOnTheirDiskAndDiskChangesAreCounted) {
  fake_.AddFile("A:\\INSTALL.DAT", "data");
  // Disk indexes start at 0, so 1 is the second disk, out of reach until the disks are changed.
  // AddFile puts its file on the disk now in the drive.
  fake_.AddFileOnDisk(1, "A:\\DISK2.TXT", "two");
  EXPECT_EQ(fake_.DiskIdentity(1).value, "A:0");
  fake_.ChangeDisks();
  EXPECT_EQ(fake_.FileContents("A:\\DISK2.TXT"), "two");
  EXPECT_EQ(fake_.FileContents("A:\\INSTALL.DAT"), std::nullopt);
  EXPECT_EQ(fake_.DiskIdentity(1).value, "A:1");
  // A set identity replaces the default one, built from the drive letter and disk index.
  fake_.drive('A').disks[1].identity = "SERIAL-2";
  EXPECT_EQ(fake_.DiskIdentity(1).value, "SERIAL-2");
  // With two disks, the second change wraps round to the first.
  fake_.ChangeDisks();
  EXPECT_EQ(fake_.FileContents("A:\\INSTALL.DAT"), "data");
  EXPECT_EQ(fake_.disk_changes, 2);
}

TEST_F(FakeDosTest, WriteRoomCutsWritesToTheByteAndTheTreeShowsWhatWasMade) {
  fake_.AddFile("A:\\LOCKED.DAT", "x", kAttrReadOnly | kAttrArchive, 0755);
  EXPECT_EQ(fake_.Find("A:\\LOCKED.DAT")->execute_bits, 0111u);
  ASSERT_TRUE(fake_.Open("A:\\LOCKED.DAT", OpenMode::kRead).Ok());  // left open
  ASSERT_EQ(fake_.MakeDirectory("C:\\APPS"), 0);
  fake_.drive('C').write_room = 3;
  Result<int> h = fake_.Create("C:\\apps\\Out.Txt", 0755);
  ASSERT_TRUE(h.Ok());
  // Writes use up the room: three of six bytes fit, so the next write stores 0.
  EXPECT_EQ(fake_.Write(h.value, Bytes("abcdef")).value, 3u);
  EXPECT_EQ(fake_.Write(h.value, Bytes("gh")).value, 0u);
  EXPECT_EQ(fake_.Close(h.value), 0);
  EXPECT_EQ(fake_.FileContents("C:\\APPS\\OUT.TXT"), "abc");
  const FakeNode* made = fake_.Find("C:\\APPS\\OUT.TXT");
  ASSERT_NE(made, nullptr);
  // Lookup ignores case, but the node keeps the spelling given to Create.
  EXPECT_EQ(made->name, "Out.Txt");
  EXPECT_EQ(made->execute_bits, 0111u);
  EXPECT_TRUE(fake_.Find("C:\\APPS")->directory);
  EXPECT_EQ(fake_.Find("C:\\NONE"), nullptr);
  EXPECT_EQ(fake_.FileContents("C:\\APPS"), std::nullopt);
  // The one handle left is LOCKED.DAT's; Out.Txt was closed.
  EXPECT_EQ(fake_.OpenHandles(), 1u);
}

TEST_F(FakeDosTest, FlushesAreRecordedAndFailByTheDrivesRoot) {
  fake_.current_drive = 3;
  fake_.FailOn(FakeOp::kFlushDrive, "c:\\", kErrorWriteFault);
  EXPECT_EQ(fake_.FlushDrive(1), kErrorNone);
  EXPECT_EQ(fake_.FlushDrive(kCurrentDrive), kErrorWriteFault);
  EXPECT_EQ(fake_.FlushDrive(26), kErrorInvalidDrive);  // not recorded: no such drive
  fake_.ClearFailures();
  EXPECT_EQ(fake_.FlushDrive(3), kErrorNone);
  // The failed flush is logged too, and under the resolved drive 3, not as kCurrentDrive.
  EXPECT_THAT(fake_.flushed_drives, ElementsAre(1, 3, 3));
}

TEST_F(FakeDosTest, ScriptedFailuresAndRunsAreRecorded) {
  fake_.AddFile("A:\\BAD.DAT", "xyz");
  // Only reads fail, so Open still succeeds; the failure is matched by the file's path, ignoring
  // case, though Read gets just a handle.
  fake_.FailOn(FakeOp::kRead, "a:\\bad.dat", kErrorReadFault);
  Result<int> h = fake_.Open("A:\\BAD.DAT", OpenMode::kRead);
  ASSERT_TRUE(h.Ok());
  std::uint8_t buf[8];
  EXPECT_EQ(fake_.Read(h.value, buf).error, kErrorReadFault);
  EXPECT_EQ(fake_.Close(h.value), 0);
  EXPECT_EQ(fake_.OpenHandles(), 0u);

  fake_.env["COMSPEC"] = "C:\\COMMAND.COM";
  // The hook's result becomes Exec's return value, here 2 for an empty path.
  fake_.on_run = [](const RunRecord& run) { return run.path.empty() ? 2 : 0; };
  EXPECT_EQ(fake_.Exec(fake_.GetEnv("COMSPEC"), "/C A:\\SETUP C APPS A"), 0);
  EXPECT_EQ(fake_.Exec("", ""), 2);
  ASSERT_EQ(fake_.runs.size(), 2u);
  EXPECT_EQ(fake_.runs[0].path, "C:\\COMMAND.COM");
  EXPECT_EQ(fake_.runs[0].params, "/C A:\\SETUP C APPS A");
  EXPECT_EQ(fake_.runs[0].env.at("COMSPEC"), "C:\\COMMAND.COM");

  // DOS takes at most 79 characters of path and 126 of parameters.
  std::string line = "/C A:\\SETUP " + std::string(130, 'x');
  // Overlong input is cut, not refused: the 142-character line keeps its first 126.
  EXPECT_EQ(fake_.Exec(std::string(90, 'P'), line), 0);
  EXPECT_EQ(fake_.runs[2].path, std::string(79, 'P'));
  EXPECT_EQ(fake_.runs[2].params, line.substr(0, 126));

  fake_.shrink_error = kErrorNotEnoughMemory;
  // A refused shrink leaves the block at 0x9000 and isn't logged; growing to 0xA000 succeeds with
  // shrink_error still set.
  EXPECT_EQ(fake_.ResizeBlock(0x1000), kErrorNotEnoughMemory);
  EXPECT_EQ(fake_.BlockParagraphs(), 0x9000);
  EXPECT_EQ(fake_.ResizeBlock(0xA000), 0);
  EXPECT_THAT(fake_.resizes, ElementsAre(0xA000));
}

}  // namespace
}  // namespace dos
