// The behaviour both DOS layers owe the installer, as one suite run against each: HostDos on
// a temporary tree and FakeDos in memory. A case that passes on the host and fails on the
// fake means the fake has drifted from the layer it stands in for (the host is right). What
// only one layer has (the host's links, modes and mounts; the fake's scripting) is tested
// in that layer's own file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "installer/dos/dos.h"
#include "installer/dos/drive_table.h"
#include "installer/dos/host_dos.h"
#include "tests/installer/dos/dos_helpers.h"
#include "tests/installer/dos/temp_tree.h"
#include "tests/support/fake_dos.h"

namespace dos {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using testing::Bytes;
using testing::Found;
using testing::ReadAll;

// DOS numbers drives from 1 for A. Z stands for a letter with no drive, and so does G until a test
// adds it.
constexpr int kDriveA = 1, kDriveB = 2, kDriveC = 3, kDriveD = 4, kDriveE = 5, kDriveF = 6,
              kDriveG = 7, kDriveZ = 26;
// A 1.44 MB disk has 2880 sectors, of which 33 go to the boot sector, the two FATs and the root
// directory. The 2847 left, at 512 bytes each, make 1457664.
constexpr std::int32_t kFloppy1440KBytes = 1457664;
// Taken from the helper that also serves the host's drive table, so both machines report the same
// free space for D.
constexpr std::int32_t kDriveDFree = testing::kMachineDriveDFree;

// One machine on either layer: A a 1.44 MB floppy drive with two disks, C fixed with two
// FATs, D fixed with one and a reported free space of 1000 bytes, E a 360 KB floppy drive
// with no disk in it, F remote; no B in the machine's list and nothing after F, unless a
// test adds the small drive G. Files and directories are named by DOS paths spelled as the
// entry is to be named.
class Machine {
 public:
  // Virtual because the fixture owns its machine through a pointer to this base.
  virtual ~Machine() = default;
  // A file with its DOS attributes on the disk in its drive (for A: on disk `disk`, counted
  // from 0), missing parent directories made.
  virtual void File(std::string_view path, std::string_view contents,
                    std::uint8_t attr = kAttrArchive, std::size_t disk = 0) = 0;
  virtual void Dir(std::string_view path) = 0;
  // Adds drive G: a fixed drive whose disk holds about `bytes`. Empty when added, else why
  // this layer cannot have it here.
  virtual std::string AddSmallDrive(std::size_t bytes) = 0;
  // An environment variable of the layer's process, set for the machine's lifetime.
  virtual void SetEnv(const std::string& name, const std::string& value) = 0;
  // The layer, started with `current` ("C:\Apps") as the current drive and directory.
  virtual Dos& Start(std::string_view current) = 0;
  // What the file made as `path` (on the disk in its drive) holds now; nullopt when none.
  virtual std::optional<std::string> Contents(std::string_view path) const = 0;
};

// Backs each drive that has a disk with a directory of a temporary tree and runs HostDos over it.
// Files, small drive and variables are set up first; Start then builds the layer from the drive
// table, so a drive added later would not be in it.
class HostMachine : public Machine {
 public:
  HostMachine() {
    // The execute bits the layer gives a file depend on the umask; the cases expect 022.
    umask(022);
    // E gets no directory because it has no disk, and G's is made only when a test asks for the
    // small drive.
    for (const char* dir : {"disk1", "disk2", "c", "d", "f"}) tree_.Dir(dir);
  }
  // The environment belongs to the whole process, so a variable left set would reach the tests
  // that run afterwards.
  ~HostMachine() override {
    for (const std::string& name : env_) unsetenv(name.c_str());
  }

  void File(std::string_view path, std::string_view contents, std::uint8_t attr,
            std::size_t disk) override {
    const std::string relative = TreePath(path, disk);
    tree_.File(relative, contents);
    // Plain archive is what the host rules give an ordinary file, so nothing is stored for it.
    // Other attributes are stored as text such as "0x21", which with its NUL takes 5 of the 8
    // bytes.
    if (attr != kAttrArchive) {
      char value[8];
      std::snprintf(value, sizeof value, "0x%02X", static_cast<unsigned>(attr));
      tree_.DosAttrib(relative, value);
    }
  }
  void Dir(std::string_view path) override { tree_.Dir(TreePath(path, 0)); }
  std::string AddSmallDrive(std::size_t bytes) override {
    // Mounts a file system of the given size on the tree's "small" directory. If the mount is
    // refused, the reason goes back to the test and no line for G is added.
    small_.emplace(tree_.Dir("small"), "size=" + std::to_string(bytes));
    if (!small_->refusal().empty()) return small_->refusal();
    extra_lines_ += "G: fixed " + tree_.Path("small") + "\n";
    return {};
  }
  void SetEnv(const std::string& name, const std::string& value) override {
    setenv(name.c_str(), value.c_str(), 1);
    // Remembered so that the destructor can unset it.
    env_.push_back(name);
  }
  Dos& Start(std::string_view current) override {
    ParsedDriveTable parsed = ParseDriveTable(testing::MachineDriveTable(tree_) + extra_lines_);
    // Only an EXPECT, since ASSERT cannot be used in a function that returns a reference. The
    // message tells why the table was refused.
    EXPECT_TRUE(parsed.table) << parsed.error.message;
    // The table is moved into the layer, and the starting directory is given as a host path.
    // HostDos lives in this object, so the returned reference is good only as long as the machine.
    dos_.emplace(std::move(*parsed.table), tree_.Path(TreePath(current, 0)));
    return *dos_;
  }
  // Looks at the tree directly, not through the layer under test. The path must be spelled as the
  // entry is, so on a case-sensitive file system a match also shows that the name was kept.
  std::optional<std::string> Contents(std::string_view path) const override {
    const std::string relative = TreePath(path, 0);
    if (!tree_.Exists(relative)) return std::nullopt;
    return tree_.Read(relative);
  }

 private:
  // The tree's directory for the drive of a DOS path, and the rest of the path in it.
  static std::string TreePath(std::string_view path, std::size_t disk) {
    const struct {
      char letter;
      const char* dir;
    } kDriveDirs[] = {{'A', "disk1"}, {'C', "c"}, {'D', "d"}, {'F', "f"}, {'G', "small"}};
    // A later disk is named by its number and the letter is then ignored: disk 1 gives "disk2", so
    // A:\TWO.DAT on it is "disk2/TWO.DAT". For disk 0 the name stays empty and the loop fills it
    // in from the letter.
    std::string dir = disk == 0 ? "" : "disk" + std::to_string(disk + 1);
    for (const auto& d : kDriveDirs) {
      if (dir.empty() && d.letter == path.front()) dir = d.dir;
    }
    // substr throws when it starts beyond the end, so a path shorter than three characters is
    // taken to have no rest.
    std::string rest(path.substr(std::min<std::size_t>(3, path.size())));
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return rest.empty() ? dir : dir + "/" + rest;
  }

  testing::TempTree tree_;
  std::optional<testing::SmallTmpfs> small_;  // unmounted before the tree goes
  std::string extra_lines_;
  std::vector<std::string> env_;
  // Members go in reverse order, so the layer is destroyed before the mount and the tree it works
  // on. Keep it last.
  std::optional<HostDos> dos_;
};

// Builds the same machine in memory. The layer and the contents it reports are one FakeDos, so
// Start only sets the current drive and directory on it.
class FakeMachine : public Machine {
 public:
  FakeMachine() {
    // The last argument is the number of disks: two for A here, none for E below.
    fake_.AddDrive('A', DriveKind::kFloppy1440K, 2);
    fake_.AddDrive('C', DriveKind::kFixed);
    FakeDrive& d = fake_.AddDrive('D', DriveKind::kFixed);
    // One FAT and a fixed free space, to agree with drive D of the host machine.
    d.fats = 1;
    d.free_space = kDriveDFree;
    fake_.AddDrive('E', DriveKind::kFloppy360K, 0);
    fake_.AddDrive('F', DriveKind::kRemote);
  }

  void File(std::string_view path, std::string_view contents, std::uint8_t attr,
            std::size_t disk) override {
    fake_.AddFileOnDisk(disk, path, contents, attr);
  }
  void Dir(std::string_view path) override { fake_.AddDirectory(path); }
  std::string AddSmallDrive(std::size_t bytes) override {
    // Limits what can be written to G, in place of the host's small mount. It cannot be refused,
    // so the full-disk tests are not skipped on this layer.
    fake_.AddDrive('G', DriveKind::kFixed).write_room = bytes;
    return {};
  }
  void SetEnv(const std::string& name, const std::string& value) override {
    fake_.env[name] = value;
  }
  Dos& Start(std::string_view current) override {
    // 'C' - 'A' + 1 is 3. The directory is kept without its "C:\", so C:\Apps\Data is stored as
    // Apps\Data and a root as an empty string.
    const int drive = current.front() - 'A' + 1;
    fake_.current_drive = drive;
    fake_.current_dirs[drive] = std::string(current.substr(3));
    return fake_;
  }
  std::optional<std::string> Contents(std::string_view path) const override {
    return fake_.FileContents(path);
  }

 private:
  FakeDos fake_;
};

// Holds a way to make a machine instead of a machine, so that each test starts with fresh drives.
struct Layer {
  const char* name;
  std::function<std::unique_ptr<Machine>()> make;
};
// Found by the test framework when it prints a parameter; without it a failure would show the raw
// bytes of the struct.
void PrintTo(const Layer& layer, std::ostream* os) { *os << layer.name; }

// A test puts its files on machine(), calls Start and then works through the Dos it gets back.
// Contents lets it check the result without using the calls under test.
class DosContractTest : public ::testing::TestWithParam<Layer> {
 protected:
  DosContractTest() : machine_(GetParam().make()) {}
  Machine& machine() { return *machine_; }

 private:
  std::unique_ptr<Machine> machine_;
};

// A path and the DOS error a call on it gives (0: none).
struct PathCase {
  const char* path;
  int error;
};

// The cases run in order on the same layer, so what one call does is there for the next. The
// tables for deleting and for making directories depend on that order.
template <typename Call>
void ExpectErrors(std::span<const PathCase> cases, Call call) {
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(call(c.path), c.error);
  }
}

// Any figure a drive with a disk may report (the host's depend on its file systems).
constexpr std::int32_t kSomeFigure = -2;

TEST_P(DosContractTest, DriveQueriesFollowTheKinds) {
  // D is the current drive, so the kCurrentDrive row must repeat the figures of D.
  Dos& dos = machine().Start("D:\\");
  const struct {
    int drive;
    Media media;
    Remote remote;
    // With nullopt the call itself must fail; a count of 0 would not do.
    std::optional<int> fats;
    std::int32_t free;
    std::int32_t size;
  } kCases[] = {
      {kDriveA, Media::kRemovable, Remote::kLocal, 2, kSomeFigure, kFloppy1440KBytes},
      // B has no line: DOS's floppy letters A and B are there on every PC (B the phantom of
      // a single floppy drive), with no disk when the machine has none.
      {kDriveB, Media::kRemovable, Remote::kLocal, std::nullopt, -1, -1},
      {kDriveC, Media::kFixed, Remote::kLocal, 2, kSomeFigure, kSomeFigure},
      {kDriveD, Media::kFixed, Remote::kLocal, 1, kDriveDFree, kSomeFigure},
      {kCurrentDrive, Media::kFixed, Remote::kLocal, 1, kDriveDFree, kSomeFigure},
      // No disk in it: no parameter block and no figures.
      {kDriveE, Media::kRemovable, Remote::kLocal, std::nullopt, -1, -1},
      {kDriveF, Media::kFailed, Remote::kRemote, std::nullopt, kSomeFigure, kSomeFigure},
      {kDriveZ, Media::kFailed, Remote::kFailed, std::nullopt, -1, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.drive);
    EXPECT_EQ(dos.RemovableMedia(c.drive), c.media);
    EXPECT_EQ(dos.RemoteDrive(c.drive), c.remote);
    Result<int> fats = dos.FatCount(c.drive);
    // Success is compared first, so the value is looked at only where a count is expected.
    EXPECT_EQ(fats.Ok(), c.fats.has_value());
    if (c.fats) {
      EXPECT_EQ(fats.value, *c.fats);
    }
    // Any figure from 0 up will do for free space, since a disk may be full, but a size must be
    // above 0. The marker -2 is kept apart from -1, which is a real answer here: no figure to be
    // had.
    if (c.free == kSomeFigure) {
      EXPECT_GE(dos.FreeSpace(c.drive), 0);
    } else {
      EXPECT_EQ(dos.FreeSpace(c.drive), c.free);
    }
    if (c.size == kSomeFigure) {
      EXPECT_GT(dos.DiskSize(c.drive), 0);
    } else {
      EXPECT_EQ(dos.DiskSize(c.drive), c.size);
    }
  }
}

TEST_P(DosContractTest, TheCurrentDriveAndEachDrivesDirectory) {
  // The directory is made before Start, which takes it as the current one.
  machine().Dir("C:\\Apps\\Data");
  Dos& dos = machine().Start("C:\\Apps\\Data");
  EXPECT_EQ(dos.CurrentDrive(), kDriveC);
  // A drive without a disk still has a current directory, the root, so E succeeds. B gives an
  // error here although the media query above knows it as removable.
  const struct {
    int drive;
    int error;
    const char* dir;
  } kCases[] = {
      {kCurrentDrive, kErrorNone, "Apps\\Data"},
      {kDriveC, kErrorNone, "Apps\\Data"},
      {kDriveD, kErrorNone, ""},  // every other drive starts at its root
      {kDriveE, kErrorNone, ""},
      {kDriveB, kErrorInvalidDrive, ""},
      {kDriveZ, kErrorInvalidDrive, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.drive);
    Result<std::string> dir = dos.CurrentDirectory(c.drive);
    EXPECT_EQ(dir.error, c.error);
    if (dir.Ok()) {
      EXPECT_EQ(dir.value, c.dir);
    }
  }
}

// The identity has to differ between the two disks and come back unchanged with the first one. The
// second ChangeDisks goes round to that disk again, as the drive has just two. An empty drive and
// a missing one give different errors.
TEST_P(DosContractTest, EachDiskHasItsOwnIdentity) {
  machine().File("A:\\ONE.DAT", "1", kAttrArchive, 0);
  machine().File("A:\\TWO.DAT", "2", kAttrArchive, 1);
  Dos& dos = machine().Start("A:\\");
  Result<std::string> first = dos.DiskIdentity(kDriveA);
  ASSERT_TRUE(first.Ok());
  EXPECT_EQ(dos.DiskIdentity(kCurrentDrive).value, first.value);
  dos.ChangeDisks();
  Result<std::string> second = dos.DiskIdentity(kDriveA);
  ASSERT_TRUE(second.Ok());
  EXPECT_NE(second.value, first.value);
  dos.ChangeDisks();
  EXPECT_EQ(dos.DiskIdentity(kDriveA).value, first.value);
  EXPECT_EQ(dos.DiskIdentity(kDriveE).error, kErrorDriveNotReady);
  EXPECT_EQ(dos.DiskIdentity(kDriveB).error, kErrorInvalidDrive);
  EXPECT_EQ(dos.DiskIdentity(kDriveG).error, kErrorInvalidDrive);
}

TEST_P(DosContractTest, FlushingADriveKeepsWhatWasWrittenAndNeedsADisk) {
  Dos& dos = machine().Start("D:\\");
  // The file is on C while D is current, so the flush of C has to go by its number and not by the
  // current drive.
  Result<int> file = dos.Create("C:\\NEW.TXT", 0);
  ASSERT_TRUE(file.Ok());
  ASSERT_EQ(dos.Write(file.value, Bytes("written")).value, 7u);
  ASSERT_EQ(dos.Close(file.value), kErrorNone);
  const struct {
    int drive;
    int error;
  } kCases[] = {
      {kDriveC, kErrorNone},
      {kCurrentDrive, kErrorNone},
      {kDriveA, kErrorNone},
      {kDriveF, kErrorNone},
      {kDriveE, kErrorDriveNotReady},
      {kDriveB, kErrorInvalidDrive},  // a floppy letter with no drive behind it
      {kDriveZ, kErrorInvalidDrive},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.drive);
    EXPECT_EQ(dos.FlushDrive(c.drive), c.error);
  }
  // Checked after the refused flushes as well, so neither those nor the successful ones may have
  // disturbed the file.
  EXPECT_EQ(machine().Contents("C:\\NEW.TXT"), "written");
}

// The disks hold differently named files, which shows which one is in. A change leaves C alone,
// and the second change brings A back to its first disk.
TEST_P(DosContractTest, DiskChangeInsertsTheNextDiskOfMultiDiskDrives) {
  machine().File("A:\\INSTALL.DAT", "", kAttrArchive, 0);
  machine().File("A:\\DISK2.TXT", "", kAttrArchive, 1);
  machine().File("C:\\C.TXT", "");
  Dos& dos = machine().Start("C:\\");
  EXPECT_THAT(Found(dos, "A:\\*.*", kAttrArchive), ElementsAre("INSTALL.DAT"));
  dos.ChangeDisks();
  EXPECT_THAT(Found(dos, "A:\\*.*", kAttrArchive), ElementsAre("DISK2.TXT"));
  EXPECT_THAT(Found(dos, "C:\\*.*", kAttrArchive), ElementsAre("C.TXT"));
  dos.ChangeDisks();
  EXPECT_THAT(Found(dos, "A:\\*.*", kAttrArchive), ElementsAre("INSTALL.DAT"));
}

TEST_P(DosContractTest, SearchMatchesWildcardsAndAttributesWithoutCase) {
  machine().File("A:\\INSTALL.DAT", "x");
  machine().File("A:\\setup.exe", "yz");
  machine().File("A:\\Locked.txt", "", kAttrArchive | kAttrReadOnly);
  machine().File("A:\\IO.SYS", "", kAttrArchive | kAttrReadOnly | kAttrHidden | kAttrSystem);
  machine().File("A:\\Hidden.Dat", "", kAttrArchive | kAttrHidden);
  machine().File("A:\\Sub\\inner.txt", "");
  machine().File("C:\\Apps\\Data\\file.dat", "");
  // Started in C:\Apps so that DATA\*.* has a current directory to begin from.
  Dos& dos = machine().Start("C:\\Apps");
  const struct {
    const char* pattern;
    std::uint8_t attr;
    std::vector<std::string> names;
  } kCases[] = {
      // Ordinary files always, in name order without case; read-only ones among them.
      {"A:\\*.*", kAttrArchive, {"INSTALL.DAT", "Locked.txt", "setup.exe"}},
      {"A:\\*.*", 0, {"INSTALL.DAT", "Locked.txt", "setup.exe"}},
      {"A:\\*.*", kAttrDirectory, {"INSTALL.DAT", "Locked.txt", "setup.exe", "Sub"}},
      {"A:\\*.*", kAttrHidden, {"Hidden.Dat", "INSTALL.DAT", "Locked.txt", "setup.exe"}},
      // A hidden system file wants both bits.
      {"A:\\*.SYS", kAttrHidden, {}},
      {"A:\\*.SYS", kAttrHidden | kAttrSystem, {"IO.SYS"}},
      {"a:/*.EXE", kAttrArchive, {"setup.exe"}},
      {"A:\\?????.*", kAttrArchive, {"setup.exe"}},
      {"A:\\*", kAttrDirectory, {"Sub"}},  // only names without an extension
      {"A:\\SUB\\*.*", kAttrArchive, {"inner.txt"}},
      {"A:\\install.dat", kAttrArchive, {"INSTALL.DAT"}},
      {"A:\\IO.SYS", kAttrArchive, {}},
      {"C:\\APPS", kAttrDirectory, {"Apps"}},
      {"C:\\APPS", kAttrArchive, {}},
      {"DATA\\*.*", kAttrArchive, {"file.dat"}},  // from the current directory, C:\Apps
      {"C:\\..\\..\\APPS\\DATA\\..\\DATA\\F*.*", kAttrArchive, {"file.dat"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " attr " + std::to_string(c.attr));
    EXPECT_THAT(Found(dos, c.pattern, c.attr), ElementsAreArray(c.names));
  }

  SearchRec rec;
  ASSERT_EQ(dos.FindFirst("A:\\SETUP.*", kAttrArchive, rec), kErrorNone);
  // The size is that of "yz".
  EXPECT_EQ(rec.size, 2u);
  EXPECT_EQ(rec.attr, kAttrArchive);
  EXPECT_EQ(dos.FindNext(rec), kErrorNoMoreFiles);
  // Asking again after the end gives the same error and does not start the search over.
  EXPECT_EQ(dos.FindNext(rec), kErrorNoMoreFiles);
  ASSERT_EQ(dos.FindFirst("A:\\IO.SYS", kAttrHidden | kAttrSystem, rec), kErrorNone);
  EXPECT_EQ(rec.attr, kAttrArchive | kAttrReadOnly | kAttrHidden | kAttrSystem);
  ASSERT_EQ(dos.FindFirst("A:\\SUB", kAttrDirectory, rec), kErrorNone);
  // A directory carries its own bit alone, without the archive bit an ordinary file has.
  EXPECT_EQ(rec.attr, kAttrDirectory);
}

TEST_P(DosContractTest, SearchErrors) {
  machine().File("A:\\INSTALL.DAT", "x");
  Dos& dos = machine().Start("C:\\");
  const PathCase kCases[] = {
      {"A:\\NONE\\*.*", kErrorPathNotFound},
      {"A:\\INSTALL.DAT\\*.*", kErrorPathNotFound},  // a file is not a directory
      {"A:\\*.COM", kErrorNoMoreFiles},
      {"C:\\*.*", kErrorNoMoreFiles},  // an empty directory
      {"C:\\", kErrorPathNotFound},
      {"B:\\*.*", kErrorPathNotFound},
      {"Z:\\*.*", kErrorPathNotFound},
      {"E:\\*.*", kErrorDriveNotReady},
  };
  ExpectErrors(kCases, [&](const char* pattern) {
    SearchRec rec;
    return dos.FindFirst(pattern, kAttrDirectory, rec);
  });
}

TEST_P(DosContractTest, ReadOnlyFilesAreNotWrittenReplacedOrDeleted) {
  machine().File("C:\\Locked.txt", "kept", kAttrArchive | kAttrReadOnly);
  machine().File("C:\\new.tmp", "new");
  Dos& dos = machine().Start("C:\\");
  EXPECT_EQ(dos.Open("C:\\LOCKED.TXT", OpenMode::kReadWrite).error, kErrorAccessDenied);
  EXPECT_EQ(dos.Open("C:\\LOCKED.TXT", OpenMode::kWrite).error, kErrorAccessDenied);
  // The refusal must come before the file is cut to nothing, which the contents checked below
  // would show.
  EXPECT_EQ(dos.Create("C:\\LOCKED.TXT", 0).error, kErrorAccessDenied);
  // CreateNew fails because the name is taken, read-only or not, so its error differs from that of
  // Create.
  EXPECT_EQ(dos.CreateNew("C:\\LOCKED.TXT", 0).error, kErrorFileExists);
  EXPECT_EQ(dos.Delete("C:\\LOCKED.TXT"), kErrorAccessDenied);
  EXPECT_EQ(dos.Rename("C:\\NEW.TMP", "C:\\LOCKED.TXT"), kErrorAccessDenied);
  EXPECT_EQ(machine().Contents("C:\\Locked.txt"), "kept");
  // A refused rename leaves the source in place as well as the target.
  EXPECT_EQ(machine().Contents("C:\\new.tmp"), "new");
  Result<int> h = dos.Open("C:\\locked.txt", OpenMode::kRead);
  ASSERT_TRUE(h.Ok());
  EXPECT_EQ(ReadAll(dos, h.value), "kept");
  EXPECT_EQ(dos.Close(h.value), kErrorNone);
  // A read-only file may itself be renamed.
  EXPECT_EQ(dos.Rename("C:\\LOCKED.TXT", "C:\\Moved.txt"), kErrorNone);
  EXPECT_EQ(machine().Contents("C:\\Moved.txt"), "kept");
}

TEST_P(DosContractTest, OpenErrors) {
  machine().File("C:\\Apps\\data.bin", "0123456789abcdef");
  machine().File("C:\\plain.txt", "p");
  Dos& dos = machine().Start("C:\\");
  // A missing last name is kErrorFileNotFound, while a missing directory on the way, or a file
  // used as one, is kErrorPathNotFound. A letter with no drive also counts as a bad path, but "1"
  // is no drive letter and gives kErrorInvalidDrive.
  const PathCase kCases[] = {
      {"C:\\NONE.TXT", kErrorFileNotFound},
      {"C:\\NODIR\\X.TXT", kErrorPathNotFound},
      {"C:\\NODIR\\SUB\\X.TXT", kErrorPathNotFound},
      {"C:\\PLAIN.TXT\\X.TXT", kErrorPathNotFound},
      {"C:\\APPS", kErrorAccessDenied},
      {"C:\\", kErrorAccessDenied},
      {"E:\\X", kErrorDriveNotReady},
      {"B:\\X", kErrorPathNotFound},
      {"1:\\X", kErrorInvalidDrive},
  };
  // Each row expects an error, so there are no handles to close.
  ExpectErrors(kCases, [&](const char* path) { return dos.Open(path, OpenMode::kRead).error; });
}

TEST_P(DosContractTest, ReadWriteAndCloseByHandle) {
  machine().File("C:\\Apps\\data.bin", "0123456789abcdef");
  Dos& dos = machine().Start("C:\\");
  Result<int> h = dos.Open("C:\\APPS\\DATA.BIN", OpenMode::kRead);
  ASSERT_TRUE(h.Ok());
  EXPECT_EQ(h.value, 5);  // after DOS's five standard handles
  EXPECT_EQ(ReadAll(dos, h.value), "0123456789abcdef");
  EXPECT_EQ(dos.Write(h.value, Bytes("x")).error, kErrorAccessDenied);
  EXPECT_EQ(dos.Close(h.value), kErrorNone);
  // A second close has to be refused: the number may already have gone to another file.
  EXPECT_EQ(dos.Close(h.value), kErrorInvalidHandle);
  std::uint8_t buf[4];
  EXPECT_EQ(dos.Read(h.value, buf).error, kErrorInvalidHandle);
  EXPECT_EQ(dos.Write(h.value, Bytes("x")).error, kErrorInvalidHandle);
  // There is no error to return here, so a closed handle just has no execute bits.
  EXPECT_EQ(dos.ExecuteBits(h.value), 0u);

  h = dos.Open("C:\\APPS\\DATA.BIN", OpenMode::kWrite);
  ASSERT_TRUE(h.Ok());
  EXPECT_EQ(h.value, 5);  // the lowest free handle again
  EXPECT_EQ(dos.Read(h.value, buf).error, kErrorAccessDenied);
  // Opening for writing does not cut the file. These four bytes go over the first of sixteen, and
  // only the empty write that follows drops the "456789abcdef" behind them.
  EXPECT_EQ(dos.Write(h.value, Bytes("ABCD")).value, 4u);
  EXPECT_EQ(dos.Write(h.value, {}).value, 0u);  // cuts the file here, as under DOS
  EXPECT_EQ(dos.Close(h.value), kErrorNone);
  EXPECT_EQ(machine().Contents("C:\\Apps\\data.bin"), "ABCD");

  h = dos.Open("C:\\APPS\\DATA.BIN", OpenMode::kReadWrite);
  ASSERT_TRUE(h.Ok());
  // The read leaves the position at 4, so "EF" goes behind "ABCD" and the next read is at the end
  // and gets 0 bytes.
  EXPECT_EQ(dos.Read(h.value, buf).value, 4u);
  EXPECT_EQ(dos.Write(h.value, Bytes("EF")).value, 2u);  // at the position the read left
  EXPECT_EQ(dos.Read(h.value, buf).value, 0u);
  EXPECT_EQ(dos.Close(h.value), kErrorNone);
  EXPECT_EQ(machine().Contents("C:\\Apps\\data.bin"), "ABCDEF");
}

TEST_P(DosContractTest, HandlesRunOutAfterTwoHundredAndFiftyFive) {
  constexpr int kMaxHandles = 255;
  machine().File("C:\\DATA.BIN", "d");
  Dos& dos = machine().Start("C:\\");
  std::vector<int> handles;
  // The file may be open any number of times at once, so a single file is enough to use up the
  // handles.
  for (int i = 0; i < kMaxHandles; ++i) {
    Result<int> h = dos.Open("C:\\DATA.BIN", OpenMode::kRead);
    ASSERT_TRUE(h.Ok()) << i;
    handles.push_back(h.value);
  }
  EXPECT_EQ(dos.Open("C:\\DATA.BIN", OpenMode::kRead).error, kErrorTooManyOpenFiles);
  EXPECT_EQ(dos.Create("C:\\NEW.BIN", 0).error, kErrorTooManyOpenFiles);
  EXPECT_EQ(dos.CreateNew("C:\\NEW.BIN", 0).error, kErrorTooManyOpenFiles);
  // A create refused for want of a handle must not leave an empty file behind.
  EXPECT_EQ(machine().Contents("C:\\NEW.BIN"), std::nullopt);
  // Frees one handle from the middle. It is then the only free one, so the next open has to return
  // the same number.
  ASSERT_EQ(dos.Close(handles[7]), kErrorNone);
  EXPECT_EQ(dos.Open("C:\\DATA.BIN", OpenMode::kRead).value, handles[7]);
  // The reopened file has the number handles[7] again, so the loop closes that one too.
  for (int h : handles) dos.Close(h);
}

TEST_P(DosContractTest, CreateMakesOrdinaryFilesKeepingExecuteBits) {
  machine().File("C:\\old.txt", "old contents", kAttrArchive | kAttrHidden);
  Dos& dos = machine().Start("C:\\");

  Result<int> h = dos.Create("C:\\Apps\\New.Exe", 0755);
  EXPECT_EQ(h.error, kErrorPathNotFound);  // no C:\Apps yet
  ASSERT_EQ(dos.MakeDirectory("C:\\Apps"), kErrorNone);
  // The directory is found without regard to case, but the new file takes its name as written,
  // New.Exe.
  h = dos.Create("C:\\APPS\\New.Exe", 0755);
  ASSERT_TRUE(h.Ok());
  // 0755 has the execute bits 0111, and the umask of 022 set for the host takes only write bits
  // away.
  EXPECT_EQ(dos.ExecuteBits(h.value), 0111u);  // the execute bits only
  EXPECT_EQ(dos.Write(h.value, Bytes("prog")).value, 4u);
  EXPECT_EQ(dos.Close(h.value), kErrorNone);
  EXPECT_EQ(machine().Contents("C:\\Apps\\New.Exe"), "prog");
  EXPECT_THAT(Found(dos, "C:\\APPS\\NEW.EXE", kAttrArchive), ElementsAre("New.Exe"));
  h = dos.Open("C:\\APPS\\NEW.EXE", OpenMode::kRead);
  ASSERT_TRUE(h.Ok());
  EXPECT_EQ(dos.ExecuteBits(h.value), 0111u);
  EXPECT_EQ(dos.Close(h.value), kErrorNone);

  // Over an existing file: cut to nothing, with ordinary attributes and no execute bits,
  // under the name it had.
  h = dos.Create("C:\\OLD.TXT", 0);
  ASSERT_TRUE(h.Ok());
  EXPECT_EQ(dos.ExecuteBits(h.value), 0u);
  EXPECT_EQ(dos.Close(h.value), kErrorNone);
  EXPECT_EQ(machine().Contents("C:\\old.txt"), "");
  SearchRec rec;
  // The file began as hidden, and this search does not ask for hidden entries, so finding it shows
  // that Create cleared the bit.
  ASSERT_EQ(dos.FindFirst("C:\\OLD.TXT", kAttrArchive, rec), kErrorNone);
  EXPECT_EQ(rec.name, "old.txt");
  EXPECT_EQ(rec.attr, kAttrArchive);
}

TEST_P(DosContractTest, CreateAndCreateNewErrors) {
  machine().File("C:\\old.txt", "old");
  machine().Dir("C:\\Apps");
  Dos& dos = machine().Start("C:\\");
  // The two calls part where the name is taken. Create cuts an existing file but cannot do so to a
  // directory, while CreateNew reports both as existing. The root is refused by both with
  // kErrorAccessDenied, and a fault on the way to the name gives both the same error.
  const struct {
    const char* path;
    int create;
    int create_new;
  } kCases[] = {
      {"C:\\NODIR\\X", kErrorPathNotFound, kErrorPathNotFound},
      {"C:\\OLD.TXT\\X", kErrorPathNotFound, kErrorPathNotFound},
      {"C:\\", kErrorAccessDenied, kErrorAccessDenied},
      {"C:\\APPS", kErrorAccessDenied, kErrorFileExists},
      {"C:\\OLD.TXT", kErrorNone, kErrorFileExists},
      {"E:\\X", kErrorDriveNotReady, kErrorDriveNotReady},
      {"B:\\X", kErrorPathNotFound, kErrorPathNotFound},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    // CreateNew goes first, so its answer does not depend on what Create does to the same path.
    Result<int> made = dos.CreateNew(c.path, 0);
    EXPECT_EQ(made.error, c.create_new);
    if (made.Ok()) dos.Close(made.value);
    made = dos.Create(c.path, 0);
    EXPECT_EQ(made.error, c.create);
    if (made.Ok()) dos.Close(made.value);
  }
  Result<int> fresh = dos.CreateNew("C:\\APPS\\Fresh.Txt", 0);
  ASSERT_TRUE(fresh.Ok());
  EXPECT_EQ(dos.Write(fresh.value, Bytes("f")).value, 1u);
  EXPECT_EQ(dos.Close(fresh.value), kErrorNone);
  EXPECT_EQ(machine().Contents("C:\\Apps\\Fresh.Txt"), "f");
}

TEST_P(DosContractTest, DeleteRemovesFilesOnly) {
  machine().File("C:\\Apps\\gone.txt", "x");
  Dos& dos = machine().Start("C:\\");
  // The first two rows are the same path: once the file is deleted, the second try must miss it.
  // The directory and the root are refused, and the search below shows that Apps is still there.
  const PathCase kCases[] = {
      {"C:\\APPS\\GONE.TXT", kErrorNone},
      {"C:\\APPS\\GONE.TXT", kErrorFileNotFound},
      {"C:\\NODIR\\GONE.TXT", kErrorPathNotFound},
      {"C:\\APPS", kErrorAccessDenied},
      {"C:\\", kErrorAccessDenied},
      {"E:\\X", kErrorDriveNotReady},
  };
  ExpectErrors(kCases, [&](const char* path) { return dos.Delete(path); });
  EXPECT_EQ(machine().Contents("C:\\Apps\\gone.txt"), std::nullopt);
  EXPECT_THAT(Found(dos, "C:\\APPS", kAttrDirectory), ElementsAre("Apps"));
}

TEST_P(DosContractTest, MakeDirectory) {
  machine().File("C:\\file", "");
  Dos& dos = machine().Start("C:\\");
  const PathCase kCases[] = {
      {"C:\\NewDir", kErrorNone},
      {"C:\\newdir", kErrorAccessDenied},
      {"C:\\FILE", kErrorAccessDenied},
      {"C:\\", kErrorAccessDenied},
      {"C:\\MISSING\\SUB", kErrorPathNotFound},
      {"C:\\FILE\\SUB", kErrorPathNotFound},
      {"C:\\NEWDIR\\Sub", kErrorNone},
      {"..\\..\\UP", kErrorNone},  // ".." stays at the root
      {"E:\\X", kErrorDriveNotReady},
      {"B:\\X", kErrorPathNotFound},
  };
  ExpectErrors(kCases, [&](const char* path) { return dos.MakeDirectory(path); });
  // Asking for directories lists ordinary files too, so "file" is expected among them, in order
  // without case.
  EXPECT_THAT(Found(dos, "C:\\*.*", kAttrDirectory), ElementsAre("file", "NewDir", "UP"));
  EXPECT_THAT(Found(dos, "C:\\NEWDIR\\*.*", kAttrDirectory), ElementsAre("Sub"));
}

TEST_P(DosContractTest, RenameReplacesOrdinaryFilesOnly) {
  machine().File("C:\\new.tmp", "new");
  machine().File("C:\\old.txt", "old");
  machine().Dir("C:\\Apps");
  Dos& dos = machine().Start("C:\\");
  // All these renames fail, and they run before any that succeeds, so the contents checked after
  // the loop show that a refused rename changes neither side. A directory is not put over a file,
  // nor a file over a directory.
  const struct {
    const char* from;
    const char* to;
    int error;
  } kCases[] = {
      {"C:\\NEW.TMP", "C:\\APPS", kErrorAccessDenied},
      {"C:\\NEW.TMP", "C:\\", kErrorAccessDenied},
      {"C:\\", "C:\\X", kErrorAccessDenied},
      {"C:\\MISSING", "C:\\X", kErrorFileNotFound},
      {"C:\\NODIR\\X", "C:\\X", kErrorPathNotFound},
      {"C:\\NEW.TMP", "C:\\NODIR\\X", kErrorPathNotFound},
      {"C:\\NEW.TMP", "E:\\X", kErrorDriveNotReady},
      {"C:\\APPS", "C:\\OLD.TXT", kErrorAccessDenied},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    EXPECT_EQ(dos.Rename(c.from, c.to), c.error);
  }
  EXPECT_EQ(machine().Contents("C:\\new.tmp"), "new");
  EXPECT_EQ(machine().Contents("C:\\old.txt"), "old");

  // An ordinary file in the way is replaced, and keeps its name.
  EXPECT_EQ(dos.Rename("C:\\NEW.TMP", "C:\\OLD.Txt"), kErrorNone);
  // Read under old.txt although the rename said OLD.Txt: the contents are those of the source, the
  // name that of the file replaced.
  EXPECT_EQ(machine().Contents("C:\\old.txt"), "new");
  EXPECT_EQ(machine().Contents("C:\\new.tmp"), std::nullopt);
  EXPECT_THAT(Found(dos, "C:\\*.*", kAttrArchive), ElementsAre("old.txt"));
  EXPECT_EQ(dos.Open("C:\\new.tmp", OpenMode::kRead).error, kErrorFileNotFound);
  // A new name is taken as written, in another directory too.
  EXPECT_EQ(dos.Rename("C:\\old.txt", "C:\\APPS\\Moved.Txt"), kErrorNone);
  Result<int> h = dos.Open("C:\\APPS\\MOVED.TXT", OpenMode::kRead);
  ASSERT_TRUE(h.Ok());
  EXPECT_EQ(ReadAll(dos, h.value), "new");
  EXPECT_EQ(dos.Close(h.value), kErrorNone);
  EXPECT_THAT(Found(dos, "C:\\APPS\\*.*", kAttrArchive), ElementsAre("Moved.Txt"));
  // Apps is still in the root, but this search does not ask for directories.
  EXPECT_THAT(Found(dos, "C:\\*.*", kAttrArchive), ElementsAre());
}

TEST_P(DosContractTest, RenameMovesADirectoryWithWhatItHolds) {
  machine().File("C:\\Apps\\Data\\file.dat", "f");
  machine().Dir("C:\\Other");
  Dos& dos = machine().Start("C:\\");
  // C:\APPS\DATA\INNER lies below the directory being moved, so the move would cut the tree off
  // from its root.
  EXPECT_EQ(dos.Rename("C:\\APPS", "C:\\APPS\\DATA\\INNER"), kErrorAccessDenied);  // into itself
  // An existing directory is not replaced, even an empty one.
  EXPECT_EQ(dos.Rename("C:\\APPS", "C:\\OTHER"), kErrorAccessDenied);
  EXPECT_EQ(dos.Rename("C:\\APPS", "C:\\Programs"), kErrorNone);
  EXPECT_THAT(Found(dos, "C:\\*.*", kAttrDirectory), ElementsAre("Other", "Programs"));
  // The file two levels down is reached under the new name without having been moved itself, and
  // the old path is gone.
  EXPECT_THAT(Found(dos, "C:\\PROGRAMS\\DATA\\*.*", kAttrArchive), ElementsAre("file.dat"));
  SearchRec rec;
  EXPECT_EQ(dos.FindFirst("C:\\APPS\\DATA\\*.*", kAttrArchive, rec), kErrorPathNotFound);
}

TEST_P(DosContractTest, AWriteBeyondTheFreeSpaceIsShort) {
  constexpr std::size_t kRoom = 64 * 1024;
  const std::string refusal = machine().AddSmallDrive(kRoom);
  // The host may be unable to mount a small drive. That says nothing about the layer, so the test
  // is skipped with the reason and not failed.
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  Dos& dos = machine().Start("G:\\");
  EXPECT_GT(dos.FreeSpace(kDriveG), 0);
  EXPECT_LE(dos.FreeSpace(kDriveG), static_cast<std::int32_t>(kRoom));
  Result<int> h = dos.Create("G:\\BIG.DAT", 0);
  ASSERT_TRUE(h.Ok());
  // 196608 bytes against at most 65536 free, so the write cannot fit whole.
  const std::string block(3 * kRoom, 'x');
  Result<std::size_t> w = dos.Write(h.value, Bytes(block));
  // A full disk is no error: the call succeeds with a smaller count, and a caller has to compare
  // that count with what it asked for. Once nothing is left, the count is 0 and the call still
  // succeeds.
  ASSERT_TRUE(w.Ok()) << w.error;
  EXPECT_GT(w.value, 0u);
  EXPECT_LT(w.value, block.size());
  Result<std::size_t> again = dos.Write(h.value, Bytes("more"));
  EXPECT_TRUE(again.Ok());
  EXPECT_EQ(again.value, 0u);
  EXPECT_EQ(dos.Close(h.value), kErrorNone);
  // What was counted as written must be the start of the block, with nothing missing or added.
  EXPECT_EQ(machine().Contents("G:\\BIG.DAT"), block.substr(0, w.value));
  EXPECT_EQ(dos.FreeSpace(kDriveG), 0);
  EXPECT_EQ(dos.FreeSpace(kCurrentDrive), 0);
}

// A block copy has the outcome of a read and a write, however the layer moves the bytes.
TEST_P(DosContractTest, ACopiedBlockIsAReadAndAWrite) {
  std::string data(10000, '\0');
  // The letters repeat every 26 bytes, and 4096 is not a multiple of 26, so a block copied twice
  // or out of place would not compare equal.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  machine().File("C:\\SRC.BIN", data);
  Dos& dos = machine().Start("C:\\");
  Result<int> from = dos.Open("C:\\SRC.BIN", OpenMode::kRead);
  Result<int> to = dos.Create("D:\\COPY.BIN", 0);
  ASSERT_TRUE(from.Ok() && to.Ok());
  std::vector<std::uint8_t> buf(4096);
  const struct {
    // The buffer's size sets the block: 10000 bytes are 4096 + 4096 + 1808. The copy after that
    // gets 0 bytes without an error, which is how a caller sees the end.
    std::size_t read, written;
  } kBlocks[] = {{4096, 4096}, {4096, 4096}, {1808, 1808}, {0, 0}};
  for (const auto& want : kBlocks) {
    SCOPED_TRACE(want.read);
    BlockCopy block = dos.CopyBlock(from.value, to.value, buf);
    EXPECT_EQ(block.read_error, kErrorNone);
    EXPECT_EQ(block.write_error, kErrorNone);
    EXPECT_EQ(block.read, want.read);
    EXPECT_EQ(block.written, want.written);
  }
  EXPECT_EQ(dos.Close(to.value), kErrorNone);
  EXPECT_EQ(machine().Contents("D:\\COPY.BIN"), data);

  // The errors of the read, then of the write, as the handles give them.
  Result<int> wrong_way = dos.Open("D:\\COPY.BIN", OpenMode::kWrite);
  ASSERT_TRUE(wrong_way.Ok());
  // The source was opened for writing only, so the read fails first, although the target, opened
  // for reading, could not be written either.
  EXPECT_EQ(dos.CopyBlock(wrong_way.value, from.value, buf).read_error, kErrorAccessDenied);
  Result<int> again = dos.Open("D:\\COPY.BIN", OpenMode::kRead);
  ASSERT_TRUE(again.Ok());
  BlockCopy refused = dos.CopyBlock(again.value, from.value, buf);
  // The read count is reported even when the write is refused, so the two halves can be told
  // apart.
  EXPECT_EQ(refused.read, buf.size());
  EXPECT_EQ(refused.write_error, kErrorAccessDenied);
  // Handle 99 was never opened and to.value is already closed; the error of the read is the one
  // looked at.
  EXPECT_EQ(dos.CopyBlock(99, to.value, buf).read_error, kErrorInvalidHandle);
  // The handle in to was closed above, before its contents were checked, and so is not in this
  // list.
  for (int h : {from.value, wrong_way.value, again.value}) EXPECT_EQ(dos.Close(h), kErrorNone);
}

TEST_P(DosContractTest, ACopiedBlockMeetingAFullDiskIsShort) {
  constexpr std::size_t kRoom = 64 * 1024;
  const std::string refusal = machine().AddSmallDrive(kRoom);
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  const std::string data(3 * kRoom, 'x');
  machine().File("C:\\BIG.DAT", data);
  Dos& dos = machine().Start("C:\\");
  Result<int> from = dos.Open("C:\\BIG.DAT", OpenMode::kRead);
  Result<int> to = dos.Create("G:\\BIG.DAT", 0);
  ASSERT_TRUE(from.Ok() && to.Ok());
  // The source makes twelve blocks of 16 KiB, and the drive has room for about four.
  std::vector<std::uint8_t> buf(16 * 1024);
  std::size_t written = 0;
  BlockCopy block;
  // Ends at the first block that is not written whole. At the end of the source both counts would
  // be 0 and so equal, and the loop would never stop; the check that a full block was read
  // prevents that.
  do {
    block = dos.CopyBlock(from.value, to.value, buf);
    ASSERT_EQ(block.read_error, kErrorNone);
    ASSERT_EQ(block.write_error, kErrorNone);
    ASSERT_EQ(block.read, buf.size());  // the source always has a block more to give
    written += block.written;
  } while (block.written == block.read);
  EXPECT_LT(written, data.size());
  EXPECT_EQ(dos.Close(to.value), kErrorNone);
  // The total includes the part of the last block that still fitted.
  EXPECT_EQ(machine().Contents("G:\\BIG.DAT"), data.substr(0, written));
  EXPECT_EQ(dos.Close(from.value), kErrorNone);
}

TEST_P(DosContractTest, MemoryIsLargeAndResizingSucceeds) {
  Dos& dos = machine().Start("C:\\");
  const std::uint16_t block = dos.BlockParagraphs();
  const std::uint32_t free = dos.HeapFreeBytes();
  // Room for a child: what the heap can release is well above 20000 bytes and below the
  // block itself.
  EXPECT_GT(free, 20000u);
  EXPECT_GT(block, free / 16);
  // A paragraph is 16 bytes. One paragraph less than the free heap is given up, so with 32000
  // bytes free the block shrinks by 1999 paragraphs and not 2000.
  auto smaller = static_cast<std::uint16_t>(block - (free / 16 - 1));
  EXPECT_EQ(dos.ResizeBlock(smaller), kErrorNone);
  EXPECT_EQ(dos.BlockParagraphs(), smaller);
  // Growing back to the old size must work as well, as after a child program has run.
  EXPECT_EQ(dos.ResizeBlock(block), kErrorNone);
  EXPECT_EQ(dos.BlockParagraphs(), block);
  dos.SetHeapFreeBytes(0);
  EXPECT_EQ(dos.HeapFreeBytes(), 0u);
  dos.SetHeapFreeBytes(free);
  EXPECT_EQ(dos.HeapFreeBytes(), free);
}

TEST_P(DosContractTest, EnvironmentLookup) {
  // Set before Start, so the variable is there when the layer begins. A name that is not set gives
  // an empty string and no error.
  machine().SetEnv("DOS_CONTRACT_VALUE", "C:\\COMMAND.COM");
  Dos& dos = machine().Start("C:\\");
  EXPECT_EQ(dos.GetEnv("DOS_CONTRACT_VALUE"), "C:\\COMMAND.COM");
  EXPECT_EQ(dos.GetEnv("DOS_CONTRACT_UNSET"), "");
}

// Each test above runs once per layer, with Host or Fake at the end of its name, so a failure
// shows at once which layer it is about.
INSTANTIATE_TEST_SUITE_P(
    Layers, DosContractTest,
    ::testing::Values(Layer{"Host", [] { return std::make_unique<HostMachine>(); }},
                      Layer{"Fake", [] { return std::make_unique<FakeMachine>(); }}),
    [](const ::testing::TestParamInfo<Layer>& layer) { return std::string(layer.param.name); });

}  // namespace
}  // namespace dos
