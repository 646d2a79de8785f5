#include "installer/dos/host_dos.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/installer/dos/dos_helpers.h"
#include "tests/installer/dos/temp_tree.h"

namespace dos {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using testing::Bytes;
using testing::Found;

std::int32_t Capped(unsigned long long bytes) {
  return static_cast<std::int32_t>(std::min<unsigned long long>(bytes, kMaxDosBytes));
}

// Drives on a temporary tree: A a 1.44 MB floppy with two disks, C and D fixed (D with
// one FAT and a free= figure), E a 360 KB floppy with no disk in it, F remote.
class HostDosTest : public ::testing::Test {
 protected:
  HostDosTest() {
    tree_.Dir("disk1");
    tree_.Dir("disk2");
    tree_.Dir("c/Apps/Data");
    tree_.Dir("d");
    tree_.Dir("f");
  }

  std::string TableText() const {
    return "A: floppy-1.44M " + tree_.Path("disk1") + " " + tree_.Path("disk2") + "\n" +
           "C: fixed " + tree_.Path("c") + " fats=2\n" + "D: fixed " + tree_.Path("d") +
           " fats=1 free=1000\n" + "E: floppy-360K " + tree_.Path("nodisk") + "\n" + "F: remote " +
           tree_.Path("f") + "\n";
  }

  HostDos Make(const std::string& cwd) {
    ParsedDriveTable parsed = ParseDriveTable(TableText());
    EXPECT_TRUE(parsed.table) << parsed.error.message;
    return HostDos(std::move(*parsed.table), cwd);
  }

  std::string ReadAll(Dos& dos, int handle) {
    std::string out;
    std::uint8_t buf[7];
    for (;;) {
      Result<std::size_t> r = dos.Read(handle, buf);
      EXPECT_TRUE(r.ok());
      if (!r.ok() || r.value == 0) return out;
      out.append(reinterpret_cast<char*>(buf), r.value);
    }
  }

  testing::TempTree tree_;
};

TEST_F(HostDosTest, DriveQueriesFollowTheKinds) {
  HostDos dos = Make(tree_.Path("c"));
  const struct {
    int drive;
    Media media;
    Remote remote;
    std::optional<int> fats;
  } kCases[] = {
      {1, Media::kRemovable, Remote::kLocal, 2},
      // B is not in the table: DOS's floppy letters A and B are there on every PC (B the
      // phantom of a single floppy drive), with no disk when the table has none.
      {2, Media::kRemovable, Remote::kLocal, std::nullopt},
      {3, Media::kFixed, Remote::kLocal, 2},
      {4, Media::kFixed, Remote::kLocal, 1},
      {5, Media::kRemovable, Remote::kLocal, std::nullopt},  // no disk: no parameter block
      {6, Media::kFailed, Remote::kRemote, std::nullopt},
      {26, Media::kFailed, Remote::kFailed, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(DriveLetter(c.drive));
    EXPECT_EQ(dos.RemovableMedia(c.drive), c.media);
    EXPECT_EQ(dos.RemoteDrive(c.drive), c.remote);
    Result<int> fats = dos.FatCount(c.drive);
    EXPECT_EQ(fats.ok(), c.fats.has_value());
    if (c.fats) {
      EXPECT_EQ(fats.value, *c.fats);
    }
  }
}

TEST_F(HostDosTest, FreeSpaceAndSize) {
  HostDos dos = Make(tree_.Path("c"));
  struct statvfs fs;
  ASSERT_EQ(statvfs(tree_.Path("c").c_str(), &fs), 0);
  std::int32_t free = Capped(static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize);
  std::int32_t total = Capped(static_cast<unsigned long long>(fs.f_blocks) * fs.f_frsize);
  // Other programs may use the disk meanwhile: the figures agree within a margin.
  constexpr double kMargin = 1 << 20;
  EXPECT_NEAR(dos.FreeSpace(3), free, kMargin);
  EXPECT_NEAR(dos.FreeSpace(kCurrentDrive), free, kMargin);
  EXPECT_NEAR(dos.DiskSize(3), total, kMargin);
  EXPECT_NEAR(dos.FreeSpace(6), free, kMargin);
  EXPECT_NEAR(dos.FreeSpace(1), free, kMargin);
  EXPECT_EQ(dos.FreeSpace(4), 1000);
  EXPECT_EQ(dos.DiskSize(1), 1457664);
  EXPECT_EQ(dos.FreeSpace(2), -1);
  EXPECT_EQ(dos.DiskSize(2), -1);
  EXPECT_EQ(dos.FreeSpace(5), -1);
  EXPECT_EQ(dos.DiskSize(5), -1);
  EXPECT_GE(dos.FreeSpace(3), 0);
}

TEST_F(HostDosTest, CurrentDriveIsTheDeepestRootHoldingTheDirectory) {
  tree_.Dir("c/nested/deeper");
  tree_.Dir("disk2/SUB");
  std::string text = TableText() + "G: fixed " + tree_.Path("c/nested") + "\n";
  const struct {
    std::string cwd;
    int drive;
    std::string dir;
  } kCases[] = {
      {tree_.Path("c"), 3, ""},
      {tree_.Path("c/Apps/Data"), 3, "Apps\\Data"},
      {tree_.Path("c/nested/deeper"), 7, "deeper"},
      {tree_.Path("disk2/SUB"), 1, "SUB"},
      {tree_.Path("d/../disk1"), 1, ""},
      {tree_.root(), 1, ""},  // no root holds it: the first drive
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cwd);
    ParsedDriveTable parsed = ParseDriveTable(text);
    ASSERT_TRUE(parsed.table);
    HostDos dos(std::move(*parsed.table), c.cwd);
    EXPECT_EQ(dos.CurrentDrive(), c.drive);
    EXPECT_EQ(dos.CurrentDirectory(kCurrentDrive).value, c.dir);
    EXPECT_EQ(dos.CurrentDirectory(c.drive).value, c.dir);
    EXPECT_EQ(dos.CurrentDirectory(4).value, "");
    EXPECT_EQ(dos.CurrentDirectory(2).error, kErrorInvalidDrive);
  }
  ParsedDriveTable parsed = ParseDriveTable(text);
  HostDos on_disk2(std::move(*parsed.table), tree_.Path("disk2/SUB"));
  EXPECT_EQ(on_disk2.table().Find(1)->inserted, 1u);
}

TEST_F(HostDosTest, SearchMatchesWildcardsAndAttributesWithoutCase) {
  tree_.File("disk1/INSTALL.DAT", "x");
  tree_.File("disk1/setup.exe", "y");
  tree_.File("disk1/Locked.txt", "", 0444);
  tree_.File("disk1/.hidden");
  tree_.File("disk1/IO.SYS");
  tree_.DosAttrib("disk1/IO.SYS", "0x27");
  tree_.File("disk1/Sub/inner.txt");
  tree_.File("c/Apps/Data/file.dat");
  HostDos dos = Make(tree_.Path("c/Apps"));

  EXPECT_THAT(Found(dos, "A:\\*.*", kAttrArchive),
              ElementsAre("INSTALL.DAT", "Locked.txt", "setup.exe"));
  EXPECT_THAT(Found(dos, "A:\\*.*", kAttrDirectory),
              ElementsAre("INSTALL.DAT", "Locked.txt", "setup.exe", "Sub"));
  EXPECT_THAT(Found(dos, "a:/*.EXE", kAttrArchive), ElementsAre("setup.exe"));
  EXPECT_THAT(Found(dos, "A:\\SUB\\*.*", kAttrArchive), ElementsAre("inner.txt"));
  EXPECT_THAT(Found(dos, "A:\\install.dat", kAttrArchive), ElementsAre("INSTALL.DAT"));
  EXPECT_THAT(Found(dos, "A:\\IO.SYS", kAttrArchive), ElementsAre());
  EXPECT_THAT(Found(dos, "C:\\APPS", kAttrDirectory), ElementsAre("Apps"));
  EXPECT_THAT(Found(dos, "C:\\APPS", kAttrArchive), ElementsAre());
  EXPECT_THAT(Found(dos, "DATA\\*.*", kAttrArchive), ElementsAre("file.dat"));  // from C:\Apps
  EXPECT_THAT(Found(dos, "C:\\..\\..\\APPS\\DATA\\..\\DATA\\F*.*", kAttrArchive),
              ElementsAre("file.dat"));

  SearchRec rec;
  EXPECT_EQ(dos.FindFirst("A:\\NONE\\*.*", kAttrArchive, rec), kErrorPathNotFound);
  EXPECT_EQ(dos.FindFirst("A:\\*.COM", kAttrArchive, rec), kErrorNoMoreFiles);
  EXPECT_EQ(dos.FindFirst("C:\\", kAttrDirectory, rec), kErrorPathNotFound);
  EXPECT_EQ(dos.FindFirst("B:\\*.*", kAttrArchive, rec), kErrorPathNotFound);
  EXPECT_EQ(dos.FindFirst("E:\\*.*", kAttrArchive, rec), kErrorDriveNotReady);
  ASSERT_EQ(dos.FindFirst("A:\\*.DAT", kAttrArchive, rec), 0);
  EXPECT_EQ(rec.size, 1u);
  EXPECT_EQ(rec.attr, kAttrArchive);
  EXPECT_EQ(dos.FindNext(rec), kErrorNoMoreFiles);
}

TEST_F(HostDosTest, DiskChangeInsertsTheNextDiskOfMultiDiskDrives) {
  tree_.File("disk1/INSTALL.DAT");
  tree_.File("disk2/DISK2.TXT");
  tree_.File("c/C.TXT");
  HostDos dos = Make(tree_.Path("c"));
  EXPECT_THAT(Found(dos, "A:\\*.*", kAttrArchive), ElementsAre("INSTALL.DAT"));
  dos.ChangeDisks();
  EXPECT_THAT(Found(dos, "A:\\*.*", kAttrArchive), ElementsAre("DISK2.TXT"));
  EXPECT_THAT(Found(dos, "C:\\*.*", kAttrArchive), ElementsAre("C.TXT"));
  dos.ChangeDisks();
  EXPECT_THAT(Found(dos, "A:\\*.*", kAttrArchive), ElementsAre("INSTALL.DAT"));
}

TEST_F(HostDosTest, ReadOnlyFilesAreNotOpenedForWritingByAnyUser) {
  tree_.File("c/mode.txt", "m", 0444);
  tree_.File("c/tagged.txt", "t");
  tree_.DosAttrib("c/tagged.txt", "0x21");
  tree_.File("c/plain.txt", "p");
  HostDos dos = Make(tree_.Path("c"));
  for (const char* name : {"C:\\MODE.TXT", "C:\\TAGGED.TXT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dos.Open(name, OpenMode::kReadWrite).error, kErrorAccessDenied);
    EXPECT_EQ(dos.Open(name, OpenMode::kWrite).error, kErrorAccessDenied);
    EXPECT_EQ(dos.Create(name, 0).error, kErrorAccessDenied);
    EXPECT_EQ(dos.Delete(name), kErrorAccessDenied);
    Result<int> h = dos.Open(name, OpenMode::kRead);
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(dos.Close(h.value), 0);
  }
  EXPECT_EQ(tree_.Read("c/tagged.txt"), "t");
  Result<int> h = dos.Open("c:\\Plain.TXT", OpenMode::kReadWrite);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(ReadAll(dos, h.value), "p");
  EXPECT_EQ(dos.Close(h.value), 0);
}

TEST_F(HostDosTest, OpenReadWriteCloseWithDosErrors) {
  tree_.File("c/Apps/data.bin", "0123456789abcdef");
  ASSERT_EQ(mkfifo(tree_.Path("c/fifo").c_str(), 0644), 0);
  HostDos dos = Make(tree_.Path("c"));
  EXPECT_EQ(dos.Open("C:\\NONE.TXT", OpenMode::kRead).error, kErrorFileNotFound);
  EXPECT_EQ(dos.Open("C:\\NODIR\\X.TXT", OpenMode::kRead).error, kErrorPathNotFound);
  EXPECT_EQ(dos.Open("C:\\APPS", OpenMode::kRead).error, kErrorAccessDenied);
  EXPECT_EQ(dos.Open("C:\\FIFO", OpenMode::kRead).error, kErrorAccessDenied);
  EXPECT_EQ(dos.Open("E:\\X", OpenMode::kRead).error, kErrorDriveNotReady);
  EXPECT_EQ(dos.Open("B:\\X", OpenMode::kRead).error, kErrorPathNotFound);

  Result<int> h = dos.Open("C:\\APPS\\DATA.BIN", OpenMode::kRead);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(h.value, 5);
  EXPECT_EQ(ReadAll(dos, h.value), "0123456789abcdef");
  EXPECT_EQ(dos.Write(h.value, Bytes("x")).error, kErrorAccessDenied);
  EXPECT_EQ(dos.Close(h.value), 0);
  EXPECT_EQ(dos.Close(h.value), kErrorInvalidHandle);
  std::uint8_t buf[4];
  EXPECT_EQ(dos.Read(h.value, buf).error, kErrorInvalidHandle);

  h = dos.Open("C:\\APPS\\DATA.BIN", OpenMode::kWrite);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(dos.Read(h.value, buf).error, kErrorAccessDenied);
  EXPECT_EQ(dos.Write(h.value, Bytes("ABCD")).value, 4u);
  EXPECT_EQ(dos.Write(h.value, {}).value, 0u);  // cuts the file here, as under DOS
  EXPECT_EQ(dos.Close(h.value), 0);
  EXPECT_EQ(tree_.Read("c/Apps/data.bin"), "ABCD");
}

TEST_F(HostDosTest, CreateMakesOrdinaryFilesKeepingExecuteBits) {
  umask(022);
  tree_.File("c/old.txt", "old contents", 0600);
  tree_.DosAttrib("c/old.txt", "0x22");
  HostDos dos = Make(tree_.Path("c"));

  Result<int> h = dos.Create("C:\\APPS\\New.Exe", 0755);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(dos.ExecuteBits(h.value), 0111u);
  EXPECT_EQ(dos.Write(h.value, Bytes("prog")).value, 4u);
  EXPECT_EQ(dos.Close(h.value), 0);
  struct stat st;
  ASSERT_EQ(stat(tree_.Path("c/Apps/New.Exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  h = dos.Create("C:\\OLD.TXT", 0);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(dos.ExecuteBits(h.value), 0u);
  EXPECT_EQ(dos.Close(h.value), 0);
  EXPECT_EQ(tree_.Read("c/old.txt"), "");
  ASSERT_EQ(stat(tree_.Path("c/old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  char value[16];
  EXPECT_LT(getxattr(tree_.Path("c/old.txt").c_str(), "user.DOSATTRIB", value, sizeof value), 0);
  EXPECT_EQ(Found(dos, "C:\\OLD.TXT", kAttrArchive).size(), 1u);

  EXPECT_EQ(dos.Create("C:\\NODIR\\X", 0).error, kErrorPathNotFound);
  EXPECT_EQ(dos.Create("C:\\", 0).error, kErrorAccessDenied);
  EXPECT_EQ(dos.Create("C:\\APPS", 0).error, kErrorAccessDenied);
  EXPECT_EQ(dos.Delete("C:\\APPS\\NEW.EXE"), 0);
  EXPECT_FALSE(tree_.Exists("c/Apps/New.Exe"));
  EXPECT_EQ(dos.Delete("C:\\APPS\\NEW.EXE"), kErrorFileNotFound);
  EXPECT_EQ(dos.Delete("C:\\APPS"), kErrorAccessDenied);
}

TEST_F(HostDosTest, MakeDirectory) {
  tree_.File("c/file");
  HostDos dos = Make(tree_.Path("c"));
  EXPECT_EQ(dos.MakeDirectory("C:\\NEWDIR"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(tree_.Path("c/NEWDIR")));
  EXPECT_EQ(dos.MakeDirectory("C:\\newdir"), kErrorAccessDenied);
  EXPECT_EQ(dos.MakeDirectory("C:\\FILE"), kErrorAccessDenied);
  EXPECT_EQ(dos.MakeDirectory("C:\\"), kErrorAccessDenied);
  EXPECT_EQ(dos.MakeDirectory("C:\\MISSING\\SUB"), kErrorPathNotFound);
  EXPECT_EQ(dos.MakeDirectory("E:\\X"), kErrorDriveNotReady);
}

TEST_F(HostDosTest, DotDotNeverLeavesTheRoot) {
  tree_.File("outside.txt", "secret");
  HostDos dos = Make(tree_.Path("c/Apps"));
  EXPECT_EQ(dos.Open("C:\\..\\..\\OUTSIDE.TXT", OpenMode::kRead).error, kErrorFileNotFound);
  EXPECT_EQ(dos.Open("..\\..\\..\\OUTSIDE.TXT", OpenMode::kRead).error, kErrorFileNotFound);
  Result<int> h = dos.Create("C:\\..\\..\\ESCAPE.TXT", 0);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(dos.Close(h.value), 0);
  EXPECT_TRUE(tree_.Exists("c/ESCAPE.TXT"));
  EXPECT_FALSE(tree_.Exists("ESCAPE.TXT"));
  EXPECT_EQ(dos.MakeDirectory("..\\..\\..\\UP"), 0);
  EXPECT_TRUE(tree_.Exists("c/UP"));
}

TEST_F(HostDosTest, ADirectoryThatCannotBeReadIsNotAnEmptyOne) {
  tree_.File("disk1/INSTALL.DAT", "x");
  tree_.File("c/Locked/inner.txt", "x");
  chmod(tree_.Path("disk1").c_str(), 0);
  chmod(tree_.Path("c/Locked").c_str(), 0);
  HostDos dos = Make(tree_.Path("c"));
  const int results = testing::RunBoundByPermissions([&] {
    SearchRec rec;
    const int root = dos.FindFirst("A:\\*.*", kAttrArchive, rec);
    const int below = dos.FindFirst("C:\\LOCKED\\*.*", kAttrArchive, rec);
    return (root == kErrorAccessDenied ? 1 : 0) | (below == kErrorAccessDenied ? 2 : 0);
  });
  chmod(tree_.Path("disk1").c_str(), 0755);
  EXPECT_EQ(results, 3) << "1: the disk's root, 2: a directory below it gave error 5";
  // An empty directory is still an empty one.
  SearchRec rec;
  EXPECT_EQ(dos.FindFirst("D:\\*.*", kAttrArchive, rec), kErrorNoMoreFiles);
}

TEST_F(HostDosTest, RenameReplacesOrdinaryFilesOnly) {
  tree_.File("c/new.tmp", "new");
  tree_.File("c/old.txt", "old");
  tree_.File("c/locked.txt", "kept", 0444);
  HostDos dos = Make(tree_.Path("c"));
  EXPECT_EQ(dos.Rename("C:\\NEW.TMP", "C:\\LOCKED.TXT"), kErrorAccessDenied);
  EXPECT_EQ(dos.Rename("C:\\NEW.TMP", "C:\\APPS"), kErrorAccessDenied);
  EXPECT_EQ(dos.Rename("C:\\MISSING", "C:\\X"), kErrorFileNotFound);
  EXPECT_EQ(dos.Rename("C:\\NEW.TMP", "C:\\NODIR\\X"), kErrorPathNotFound);
  EXPECT_EQ(tree_.Read("c/locked.txt"), "kept");
  EXPECT_EQ(dos.Rename("C:\\NEW.TMP", "C:\\OLD.TXT"), kErrorNone);
  EXPECT_EQ(tree_.Read("c/old.txt"), "new");
  EXPECT_FALSE(tree_.Exists("c/new.tmp"));
  // The names the layer keeps follow: the old name is gone, the new one is found.
  EXPECT_EQ(dos.Open("C:\\new.tmp", OpenMode::kRead).error, kErrorFileNotFound);
  EXPECT_EQ(dos.Rename("C:\\old.txt", "C:\\Moved.Txt"), kErrorNone);
  Result<int> h = dos.Open("C:\\MOVED.TXT", OpenMode::kRead);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(ReadAll(dos, h.value), "new");
  dos.Close(h.value);
}

TEST_F(HostDosTest, EachDiskHasItsOwnIdentity) {
  HostDos dos = Make(tree_.Path("disk1"));
  Result<std::string> first = dos.DiskIdentity(1);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(dos.DiskIdentity(0).value, first.value);  // the current drive
  dos.ChangeDisks();
  Result<std::string> second = dos.DiskIdentity(1);
  ASSERT_TRUE(second.ok());
  EXPECT_NE(second.value, first.value);
  dos.ChangeDisks();
  EXPECT_EQ(dos.DiskIdentity(1).value, first.value);
  EXPECT_EQ(dos.DiskIdentity(5).error, kErrorDriveNotReady);  // E: no disk in it
  EXPECT_EQ(dos.DiskIdentity(7).error, kErrorInvalidDrive);
}

TEST_F(HostDosTest, DisksSwappedInOneRealDriveAreToldApart) {
  // A real drive is one mount point: every disk in it has the same root directory (the
  // drive's device, the root's fixed inode); only what the disk holds differs.
  HostDos dos = Make(tree_.Path("c"));
  const std::string first = dos.DiskIdentity(4).value;  // D:, one root
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(dos.DiskIdentity(4).value, first);  // the same disk, still in the drive
  tree_.File("d/NEXT.DAT", "next disk");
  EXPECT_NE(dos.DiskIdentity(4).value, first);
}

// A bounded smoke run: files and directories made, and files deleted, in a directory of
// the target drive that is swapped for a link to outside its root all the while.
TEST_F(HostDosTest, ADirectorySwappedForALinkNeverLetsAWriteOutOfTheDrive) {
  tree_.Dir("c/Sub");
  tree_.Dir("outside");
  HostDos dos = Make(tree_.Path("c"));
  int made = 0;
  {
    testing::DirectorySwapper swapper(tree_.Path("c/Sub"), tree_.Path("outside"));
    // Until enough swaps and writes have met, however the threads are scheduled.
    for (int i = 0; i < testing::kRaceMaxRounds; ++i) {
      if (made > 0 && swapper.swaps() >= testing::kRaceSwaps) break;
      const std::string name = "C:\\SUB\\F" + std::to_string(i);
      Result<int> h = dos.Create(name, 0);
      if (h.ok()) {
        ++made;
        dos.Write(h.value, Bytes("x"));
        dos.Close(h.value);
        dos.Rename(name, name + ".TXT");
      }
      dos.MakeDirectory("C:\\SUB\\D" + std::to_string(i));
      dos.Delete("C:\\SUB\\F" + std::to_string(i / 2) + ".TXT");
      swapper.KeepPace(i);
    }
    EXPECT_GE(swapper.Stop(), testing::kRaceSwaps);
  }
  EXPECT_GT(made, 0);
  EXPECT_TRUE(std::filesystem::is_empty(tree_.Path("outside"))) << "written outside the drive";
}

class FullDiskTest : public testing::SmallTmpfsTest {
 protected:
  FullDiskTest() : SmallTmpfsTest("size=64k") {}
};

TEST_F(FullDiskTest, AWriteBeyondTheFreeSpaceIsShort) {
  ParsedDriveTable parsed = ParseDriveTable("C: fixed " + mount_ + "\n");
  ASSERT_TRUE(parsed.table);
  HostDos dos(std::move(*parsed.table), mount_);
  EXPECT_LE(dos.FreeSpace(3), 64 * 1024);
  Result<int> h = dos.Create("C:\\BIG.DAT", 0);
  ASSERT_TRUE(h.ok());
  std::string block(200 * 1024, 'x');
  Result<std::size_t> w = dos.Write(h.value, Bytes(block));
  ASSERT_TRUE(w.ok()) << w.error;
  EXPECT_GT(w.value, 0u);
  EXPECT_LT(w.value, block.size());
  Result<std::size_t> again = dos.Write(h.value, Bytes("more"));
  EXPECT_TRUE(again.ok());
  EXPECT_EQ(again.value, 0u);
  EXPECT_EQ(dos.Close(h.value), 0);
  EXPECT_EQ(std::filesystem::file_size(mount_ + "/BIG.DAT"), w.value);
  EXPECT_EQ(dos.FreeSpace(3), 0);
}

// A script that records its arguments, its drive table and its directory in OUT.
constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "{ echo \"args:$*\"; echo \"cwd:$(pwd)\"; cat \"$INSTALLER_DRIVES\"; } > \"$OUT\"\n"
    "exit 3\n";

class HostDosRunTest : public HostDosTest {
 protected:
  HostDosRunTest() {
    tree_.File("disk1/SETUP", kRecorder, 0755);
    tree_.File("c/Shell.Com", kRecorder, 0755);
    tree_.File("disk1/DATA.TXT", "not a program", 0644);
    tree_.File("disk1/GARBAGE", "\x01\x02\x03 not a program", 0755);
    setenv("OUT", tree_.Path("out").c_str(), 1);
  }
  ~HostDosRunTest() override { unsetenv("OUT"); }
  std::string Out() const { return tree_.Read("out"); }
};

TEST_F(HostDosRunTest, ADirectRunGetsItsWordsAndTheDriveTable) {
  HostDos dos = Make(tree_.Path("c"));
  std::vector<std::string> calls;
  dos.SetAroundRun([&] { calls.push_back("before"); }, [&] { calls.push_back("after"); });
  dos.ChangeDisks();
  dos.ChangeDisks();
  EXPECT_EQ(dos.Exec("A:\\setup", " C  APPS A"), 0);  // its own exit code is not looked at
  EXPECT_THAT(calls, ElementsAre("before", "after"));
  std::string out = Out();
  EXPECT_THAT(out, StartsWith("args:C APPS A\n"));
  ParsedDriveTable child = ParseDriveTable(out.substr(out.find("# letter")));
  ASSERT_TRUE(child.table) << out;
  EXPECT_EQ(child.table->Find(1)->Root(), tree_.Path("disk1"));
  EXPECT_EQ(child.table->Find(4)->free, 1000);
}

// A child starts in the current directory of the current drive, on the disk in the drive
// now, as under DOS: after Ctrl-F4 a program that reads its own files by relative name
// reads those of the disk it came from.
TEST_F(HostDosRunTest, AChildStartsInTheCurrentDirectoryOfTheDiskInTheDrive) {
  tree_.File("disk2/SETUP", kRecorder, 0755);
  const struct {
    const char* started_in;
    int disk_changes;
    const char* program;
    const char* child_dir;
  } kCases[] = {
      {"disk1", 1, "A:\\SETUP", "disk2"},
      {"disk1", 0, "A:\\SETUP", "disk1"},
      {"c/Apps", 0, "A:\\SETUP", "c/Apps"},
      {"c/Apps", 0, "", "c/Apps"},  // the layer's interpreter, and the program it runs
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.started_in) + " " + c.program);
    HostDos dos = Make(tree_.Path(c.started_in));
    for (int i = 0; i < c.disk_changes; ++i) dos.ChangeDisks();
    const std::string params = *c.program ? "" : "/C A:\\SETUP";
    EXPECT_EQ(dos.Exec(c.program, params), 0);
    EXPECT_THAT(
        Out(),
        HasSubstr("cwd:" + std::filesystem::canonical(tree_.Path(c.child_dir)).string() + "\n"));
  }
}

TEST_F(HostDosRunTest, DirectRunErrors) {
  HostDos dos = Make(tree_.Path("c"));
  const struct {
    const char* path;
    int error;
  } kCases[] = {
      {"A:\\NOSUCH", kErrorFileNotFound},   {"A:\\NODIR\\SETUP", kErrorFileNotFound},
      {"A:\\DATA.TXT", kErrorAccessDenied}, {"A:\\", kErrorAccessDenied},
      {"A:\\GARBAGE", kErrorBadFormat},     {"E:\\SETUP", kErrorDriveNotReady},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dos.Exec(c.path, ""), c.error);
  }
  EXPECT_FALSE(tree_.Exists("out"));
}

TEST_F(HostDosRunTest, ThroughComspecTheInterpreterGetsSlashCAndTheLine) {
  HostDos dos = Make(tree_.Path("c"));
  EXPECT_EQ(dos.Exec("C:\\SHELL.COM", "/C A:\\SETUP C APPS A"), 0);
  EXPECT_THAT(Out(), StartsWith("args:/C A:\\SETUP C APPS A\n"));
}

TEST_F(HostDosRunTest, TheLayersInterpreterRunsTheLineOrSaysBadCommand) {
  HostDos dos = Make(tree_.Path("c"));
  EXPECT_EQ(dos.Exec("", "/C A:\\SETUP C APPS A"), 0);
  EXPECT_THAT(Out(), StartsWith("args:C APPS A\ncwd:"));

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(dos.Exec("", "/C A:\\NOSUCH C APPS A"), 0);
  EXPECT_EQ(dos.Exec("", "/C A:\\DATA.TXT"), 0);
  std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(said, "Bad command or file name\nBad command or file name\n");
}

TEST_F(HostDosRunTest, WithoutSlashCTheInterpreterStartsTheShell) {
  HostDos dos = Make(tree_.Path("c"));
  setenv("SHELL", tree_.Path("c/Shell.Com").c_str(), 1);
  EXPECT_EQ(dos.Exec("", ""), 0);
  EXPECT_THAT(Out(), StartsWith("args:\n"));
  unsetenv("SHELL");
}

TEST_F(HostDosTest, MemoryIsLargeAndResizingSucceeds) {
  HostDos dos = Make(tree_.Path("c"));
  std::uint16_t block = dos.BlockParagraphs();
  std::uint32_t free = dos.HeapFreeBytes();
  // Room for a child: what the heap can release is well above 20000 bytes and below the
  // block itself.
  EXPECT_GT(free, 20000u);
  EXPECT_GT(block, free / 16);
  auto smaller = static_cast<std::uint16_t>(block - (free / 16 - 1));
  EXPECT_EQ(dos.ResizeBlock(smaller), 0);
  EXPECT_EQ(dos.BlockParagraphs(), smaller);
  EXPECT_EQ(dos.ResizeBlock(block), 0);
  EXPECT_EQ(dos.BlockParagraphs(), block);
}

TEST_F(HostDosTest, EnvironmentLookup) {
  HostDos dos = Make(tree_.Path("c"));
  setenv("DOS_TEST_VALUE", "C:\\COMMAND.COM", 1);
  EXPECT_EQ(dos.GetEnv("DOS_TEST_VALUE"), "C:\\COMMAND.COM");
  unsetenv("DOS_TEST_VALUE");
  EXPECT_EQ(dos.GetEnv("DOS_TEST_VALUE"), "");
}

TEST(HostDosEnvironmentTest, ABadDrivesFileNamesItsLine) {
  testing::TempTree tree;
  std::string file = tree.File("drives", "C: fixed /\nQ fixed /tmp\n");
  setenv(kDrivesVariable, file.c_str(), 1);
  std::string error;
  EXPECT_FALSE(HostDos::FromEnvironment(error));
  EXPECT_THAT(error, HasSubstr(file + ", line 2:"));
  std::string good = tree.File("good", "C: fixed " + tree.root() + "\n");
  setenv(kDrivesVariable, good.c_str(), 1);
  std::unique_ptr<HostDos> dos = HostDos::FromEnvironment(error);
  ASSERT_TRUE(dos);
  EXPECT_EQ(dos->table().Find(3)->Root(), tree.root());
  unsetenv(kDrivesVariable);
}

}  // namespace
}  // namespace dos
