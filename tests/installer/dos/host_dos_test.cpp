#include "installer/dos/host_dos.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/installer/dos/dos_helpers.h"
#include "tests/installer/dos/temp_tree.h"

extern char** environ;

namespace dos {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using testing::Bytes;
using testing::ReadAll;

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

  std::string TableText() const { return testing::MachineDriveTable(tree_); }

  HostDos Make(const std::string& cwd) {
    ParsedDriveTable parsed = ParseDriveTable(TableText());
    EXPECT_TRUE(parsed.table) << parsed.error.message;
    return HostDos(std::move(*parsed.table), cwd);
  }

  testing::TempTree tree_;
};

// The figures of a drive without a free= figure are its host file system's, capped at
// what DOS can report.
TEST_F(HostDosTest, FreeSpaceAndSizeAreTheHostFileSystems) {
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
  }
  ParsedDriveTable parsed = ParseDriveTable(text);
  HostDos on_disk2(std::move(*parsed.table), tree_.Path("disk2/SUB"));
  EXPECT_EQ(on_disk2.Table().Find(1)->inserted, 1u);
}

// A file its owner may not write to is read-only for DOS, and stays so for root, whom the
// permission bits would not stop. (A file read-only by its DOS attribute: the contract.)
TEST_F(HostDosTest, AFileWithoutWritePermissionIsReadOnlyForAnyUser) {
  tree_.File("c/mode.txt", "m", 0444);
  HostDos dos = Make(tree_.Path("c"));
  EXPECT_EQ(dos.Open("C:\\MODE.TXT", OpenMode::kReadWrite).error, kErrorAccessDenied);
  EXPECT_EQ(dos.Open("C:\\MODE.TXT", OpenMode::kWrite).error, kErrorAccessDenied);
  EXPECT_EQ(dos.Create("C:\\MODE.TXT", 0).error, kErrorAccessDenied);
  EXPECT_EQ(dos.Delete("C:\\MODE.TXT"), kErrorAccessDenied);
  EXPECT_EQ(tree_.Read("c/mode.txt"), "m");
  Result<int> h = dos.Open("C:\\MODE.TXT", OpenMode::kRead);
  ASSERT_TRUE(h.Ok());
  EXPECT_EQ(ReadAll(dos, h.value), "m");
  EXPECT_EQ(dos.Close(h.value), 0);
}

TEST_F(HostDosTest, APipeInAFilesPlaceIsNotOpened) {
  ASSERT_EQ(mkfifo(tree_.Path("c/fifo").c_str(), 0644), 0);
  HostDos dos = Make(tree_.Path("c"));
  EXPECT_EQ(dos.Open("C:\\FIFO", OpenMode::kRead).error, kErrorAccessDenied);
  EXPECT_EQ(dos.Create("C:\\FIFO", 0).error, kErrorAccessDenied);
}

// The host permissions and DOS attribute of a file made anew (what the layer reports of
// them: the contract).
TEST_F(HostDosTest, CreateGivesOrdinaryHostPermissionsKeepingExecuteBits) {
  umask(022);
  tree_.File("c/old.txt", "old contents", 0600);
  tree_.DosAttrib("c/old.txt", "0x22");
  HostDos dos = Make(tree_.Path("c"));
  Result<int> h = dos.Create("C:\\APPS\\New.Exe", 0755);
  ASSERT_TRUE(h.Ok());
  EXPECT_EQ(dos.Close(h.value), 0);
  struct stat st;
  ASSERT_EQ(stat(tree_.Path("c/Apps/New.Exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  h = dos.Create("C:\\OLD.TXT", 0);
  ASSERT_TRUE(h.Ok());
  EXPECT_EQ(dos.Close(h.value), 0);
  ASSERT_EQ(stat(tree_.Path("c/old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  char value[16];
  EXPECT_LT(getxattr(tree_.Path("c/old.txt").c_str(), "user.DOSATTRIB", value, sizeof value), 0);
}

TEST_F(HostDosTest, DotDotNeverLeavesTheRoot) {
  tree_.File("outside.txt", "secret");
  HostDos dos = Make(tree_.Path("c/Apps"));
  EXPECT_EQ(dos.Open("C:\\..\\..\\OUTSIDE.TXT", OpenMode::kRead).error, kErrorFileNotFound);
  EXPECT_EQ(dos.Open("..\\..\\..\\OUTSIDE.TXT", OpenMode::kRead).error, kErrorFileNotFound);
  Result<int> h = dos.Create("C:\\..\\..\\ESCAPE.TXT", 0);
  ASSERT_TRUE(h.Ok());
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

TEST_F(HostDosTest, DisksSwappedInOneRealDriveAreToldApart) {
  // A real drive is one mount point: every disk in it has the same root directory (the
  // drive's device, the root's fixed inode); only what the disk holds differs.
  HostDos dos = Make(tree_.Path("c"));
  const std::string first = dos.DiskIdentity(4).value;  // D:, one root
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(dos.DiskIdentity(4).value, first);  // the same disk, still in the drive
  tree_.File("d/NEXT.DAT", "next disk");
  EXPECT_NE(dos.DiskIdentity(4).value, first);
  // A disk whose root cannot be listed has no identity: an empty listing would make every
  // such disk of the drive the same one.
  chmod(tree_.Path("d").c_str(), 0);
  const int unlisted = testing::RunBoundByPermissions([&] { return dos.DiskIdentity(4).error; });
  chmod(tree_.Path("d").c_str(), 0755);
  EXPECT_EQ(unlisted, kErrorDriveNotReady);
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
      if (h.Ok()) {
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

// A disk that fails the writes of the data given to it: an ext4 file system on a loop
// device whose image is a sparse file on a tmpfs too small for it, so that writing the data
// out meets the full tmpfs and the file system gets the device's I/O error. It needs root
// and a loop device; refusal() says why it is not there.
class DiskFailingItsWrites {
 public:
  static constexpr off_t kImageBytes = 32 << 20;
  static constexpr const char* kBackingOptions = "size=4m";

  explicit DiskFailingItsWrites(const testing::TempTree& tree)
      : backing_(tree.Dir("backing"), kBackingOptions), root_(tree.Dir("disk")) {
    refusal_ = backing_.refusal();
    const std::string image = tree.Path("backing/disk.img");
    if (refusal_.empty()) refusal_ = MakeFileSystem(image);
    if (refusal_.empty()) refusal_ = Attach(image);
    if (refusal_.empty() && mount(device_.c_str(), root_.c_str(), "ext4", 0, "") != 0) {
      refusal_ = std::string("mounting the image was refused: ") + std::strerror(errno);
    }
    mounted_ = refusal_.empty();
  }
  ~DiskFailingItsWrites() {
    if (mounted_) umount2(root_.c_str(), 0);
    if (loop_.Valid()) ioctl(loop_.Get(), LOOP_CLR_FD, 0);
  }
  DiskFailingItsWrites(const DiskFailingItsWrites&) = delete;
  DiskFailingItsWrites& operator=(const DiskFailingItsWrites&) = delete;

  const std::string& refusal() const { return refusal_; }
  const std::string& root() const { return root_; }

 private:
  // Few inodes, and their tables written now: the tmpfs holds the file system itself.
  static std::string MakeFileSystem(const std::string& image) {
    UniqueFd fd(open(image.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd.Valid() || ftruncate(fd.Get(), kImageBytes) != 0) return "no image file";
    std::vector<std::string> args{"mkfs.ext4", "-q",           "-F",
                                  "-O",        "^has_journal", "-N",
                                  "64",        "-E",           "nodiscard,lazy_itable_init=0",
                                  image};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "mkfs.ext4", nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return "mkfs.ext4 is not there or failed";
    }
    return {};
  }
  // A free loop device over the image; another process may take the one offered first.
  std::string Attach(const std::string& image) {
    UniqueFd control(open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    UniqueFd backing(open(image.c_str(), O_RDWR | O_CLOEXEC));
    if (!control.Valid() || !backing.Valid()) return "no loop devices here";
    for (int tries = 0; tries < 8; ++tries) {
      const int number = ioctl(control.Get(), LOOP_CTL_GET_FREE);
      if (number < 0) break;
      device_ = "/dev/loop" + std::to_string(number);
      UniqueFd loop(open(device_.c_str(), O_RDWR | O_CLOEXEC));
      if (!loop.Valid()) break;
      if (ioctl(loop.Get(), LOOP_SET_FD, backing.Get()) == 0) {
        loop_ = std::move(loop);
        return {};
      }
      if (errno != EBUSY) break;
    }
    return "no free loop device could be had";
  }

  testing::SmallTmpfs backing_;
  std::string root_;
  std::string device_;
  UniqueFd loop_;
  bool mounted_ = false;
  std::string refusal_;
};

TEST(HostDosFlushTest, ADiskThatFailedTheWriteOfTheDataGivesAWriteFault) {
  const struct {
    const char* name;
    bool flushed_elsewhere_first;
  } kCases[] = {
      {"the data written out by the flush", false},
      // Another program flushed the file system first (`sync -f`) and was told of the
      // error: the flush has nothing left to write, and must still say that the data is
      // not on the disk.
      {"the file system flushed by another program first", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::TempTree tree;
    DiskFailingItsWrites disk(tree);
    if (!disk.refusal().empty()) GTEST_SKIP() << disk.refusal();
    ParsedDriveTable parsed = ParseDriveTable("C: fixed " + disk.root() + "\n");
    ASSERT_TRUE(parsed.table) << parsed.error.message;
    HostDos dos(std::move(*parsed.table), disk.root());
    constexpr int kDriveC = 3;
    EXPECT_EQ(dos.FlushDrive(kDriveC), kErrorNone);  // with nothing to write the disk is fine
    Result<int> file = dos.Create("C:\\BIG.DAT", 0);
    ASSERT_TRUE(file.Ok());
    // Three times what the tmpfs under the image holds: written to the page cache only.
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 12; ++i) {
      ASSERT_EQ(dos.Write(file.value, Bytes(block)).value, block.size());
    }
    ASSERT_EQ(dos.Close(file.value), kErrorNone);
    if (c.flushed_elsewhere_first) {
      UniqueFd other(open(disk.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ASSERT_TRUE(other.Valid());
      ASSERT_NE(syncfs(other.Get()), 0);
    }
    EXPECT_EQ(dos.FlushDrive(kDriveC), kErrorWriteFault);
  }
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
  EXPECT_EQ(dos->Table().Find(3)->Root(), tree.root());
  unsetenv(kDrivesVariable);
}

}  // namespace
}  // namespace dos
