// CopyOneFile over the host layer, on a temporary tree mapped as a floppy A and a fixed
// drive C: what a copied file looks like on the host (contents, permissions, times,
// attributes).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "installer/dos/host_dos.h"
#include "installer/services/filecopy.h"
#include "tests/installer/dos/temp_tree.h"
#include "tests/support/scratch_dir.h"

namespace installer::services {
namespace {

// Fixture with a temporary tree in which disk1 becomes drive A and c becomes drive C. The tests
// name files by DOS paths when copying and by host paths when checking, so both views of one file
// are compared.
class HostCopyTest : public ::testing::Test {
 protected:
  HostCopyTest() {
    // The modes expected below hold under this umask: a new file's 0666 loses the group and other
    // write bits and becomes 0644. With a tester's own umask of 077 it would be 0600 and the
    // checks would fail.
    umask(022);
    tree_.Dir("disk1");
    tree_.Dir("c/APPS");
  }

  dos::HostDos Make() {
    dos::ParsedDriveTable parsed = dos::ParseDriveTable("A: floppy-1.44M " + tree_.Path("disk1") +
                                                        "\nC: fixed " + tree_.Path("c") + "\n");
    EXPECT_TRUE(parsed.table) << parsed.error.message;
    return dos::HostDos(std::move(*parsed.table), tree_.Path("disk1"));
  }

  // The file type bits of st_mode are masked off, so the result compares directly with a literal
  // such as 0644; set-id and sticky bits stay in and would show as a difference.
  mode_t Mode(std::string_view relative) const {
    struct stat st {};
    EXPECT_EQ(stat(tree_.Path(relative).c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  dos::testing::TempTree tree_;
};

TEST_F(HostCopyTest, CopiesLargeFilesExactly) {
  // Two whole blocks and a tail, so a copy that stops early or loses the last part is noticed. The
  // fixed seed gives the same bytes on each run, and random bytes reveal a block written twice or
  // out of order.
  std::string data(2 * CopyBlockSize + 12345, '\0');
  std::mt19937 random(7);
  for (char& c : data) c = static_cast<char>(random());
  tree_.File("disk1/big.dat", data);
  dos::HostDos dos = Make();
  EXPECT_EQ(CopyOneFile(dos, "A:\\BIG.DAT", "C:\\APPS\\BIG.DAT"), CopyDone);
  // Compared inside EXPECT_TRUE so that a failure doesn't print the whole binary contents, as
  // EXPECT_EQ would.
  EXPECT_TRUE(tree_.Read("c/APPS/BIG.DAT") == data);
}

// The copy's mode is read and write for everybody plus the source's execute bits, less the umask.
// For 0700 that is 0666 + 0100 = 0766, and without 022 it is 0744.
TEST_F(HostCopyTest, PermissionsAreOrdinaryKeepingTheExecuteBits) {
  const struct {
    const char* what;
    mode_t source_mode;
    mode_t copy_mode;
  } kCases[] = {
      {"ordinary file", 0644, 0644},
      {"program", 0755, 0755},
      {"program for its owner only", 0700, 0744},
      {"read-only file", 0444, 0644},
      {"read-only program", 0555, 0755},
  };
  dos::HostDos dos = Make();
  // The cases share one target, so from the second on the copy replaces an earlier one. That works
  // after the read-only source because its copy is writable: a 0444 target would be refused with
  // CopyNoTarget.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    tree_.File("disk1/file.exe", "contents", c.source_mode);
    EXPECT_EQ(CopyOneFile(dos, "A:\\FILE.EXE", "C:\\APPS\\FILE.EXE"), CopyDone);
    EXPECT_EQ(tree_.Read("c/APPS/FILE.EXE"), "contents");
    EXPECT_EQ(Mode("c/APPS/FILE.EXE"), c.copy_mode);
    EXPECT_EQ(Mode("disk1/file.exe"), c.source_mode);
  }
}

TEST_F(HostCopyTest, DosAttributesAreNotCarriedOver) {
  tree_.File("disk1/setup.exe", "program", 0755);
  // The length 4 covers the text 0x23 without its terminating zero. Where the file system takes no
  // user attributes there is nothing to carry over, so the test is skipped instead of passing
  // without proof.
  if (setxattr(tree_.Path("disk1/setup.exe").c_str(), "user.DOSATTRIB", "0x23", 4, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes on this file system";
  }
  dos::HostDos dos = Make();
  EXPECT_EQ(CopyOneFile(dos, "A:\\SETUP.EXE", "C:\\APPS\\SETUP.EXE"), CopyDone);
  EXPECT_EQ(tree_.Read("c/APPS/SETUP.EXE"), "program");
  char value[16];
  // getxattr gives a length when the attribute exists and -1 when it doesn't, so a negative result
  // means the copy has none.
  EXPECT_LT(getxattr(tree_.Path("c/APPS/SETUP.EXE").c_str(), "user.DOSATTRIB", value, sizeof value),
            0);
  EXPECT_EQ(Mode("c/APPS/SETUP.EXE"), 0755u);
}

TEST_F(HostCopyTest, CopyGetsTheTimeOfItsWriting) {
  tree_.File("disk1/old.txt", "from long ago");
  // The two entries are the access time and the modification time, in that order.
  const timespec times[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
  ASSERT_EQ(utimensat(AT_FDCWD, tree_.Path("disk1/old.txt").c_str(), times, 0), 0);
  const std::time_t before = std::time(nullptr);
  dos::HostDos dos = Make();
  EXPECT_EQ(CopyOneFile(dos, "A:\\OLD.TXT", "C:\\APPS\\OLD.TXT"), CopyDone);
  struct stat st {};
  ASSERT_EQ(stat(tree_.Path("c/APPS/OLD.TXT").c_str(), &st), 0);
  // One second of slack, since the file system's stamp and std::time may come from clocks of
  // different precision. A source time carried over would miss by years.
  EXPECT_GE(st.st_mtime, before - 1);
}

TEST_F(HostCopyTest, ReadOnlyTargetIsRefusedAndKept) {
  tree_.File("disk1/a.txt", "new");
  // The target exists under a lower-case name while the copy asks for A.TXT, so the refusal also
  // shows that the existing file was found regardless of case.
  tree_.File("c/APPS/a.txt", "old", 0444);
  dos::HostDos dos = Make();
  EXPECT_EQ(CopyOneFile(dos, "A:\\A.TXT", "C:\\APPS\\A.TXT"), CopyNoTarget);
  EXPECT_EQ(tree_.Read("c/APPS/a.txt"), "old");
}

// A target drive on a small tmpfs, mounted for the test (root only), and a source either
// on the same tmpfs (the kernel copies between them) or on the temporary tree's own file
// system (where it may not, and the bytes go through the buffer).
class HostFullDiskTest : public dos::testing::SmallTmpfsTest {
 protected:
  HostFullDiskTest() : SmallTmpfsTest("size=256k") {}
  // A skip in the base SetUp returns from that function alone, so it has to be asked for here;
  // without a mount the directories would be created under a path that isn't the tmpfs.
  void SetUp() override {
    SmallTmpfsTest::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(mount_ + "/a");
    std::filesystem::create_directories(mount_ + "/c");
    tree_.Dir("disk1");
  }
};

TEST_F(HostFullDiskTest, AFullDiskKeepsTheInstalledFileAndLeavesNoPart) {
  const struct {
    const char* what;
    std::string source_dir;
  } kCases[] = {
      {"source on the same file system", mount_ + "/a"},
      {"source on another file system", tree_.Path("disk1")},
  };
  // Sized so that one such file fits in the 256 KB and two don't: with 150 KB taken, about 106 KB
  // are left for a copy that needs 150 KB.
  const std::string data(150 * 1024, 'd');
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Frees the room taken by the first case's source; in the second case the filler takes its
    // place.
    std::filesystem::remove(mount_ + "/a/BIG.DAT");
    std::ofstream(mount_ + "/c/BIG.DAT", std::ios::binary) << "the version installed before";
    std::ofstream(c.source_dir + "/BIG.DAT", std::ios::binary) << data;
    dos::ParsedDriveTable parsed =
        dos::ParseDriveTable("A: fixed " + c.source_dir + "\nC: fixed " + mount_ + "/c\n");
    ASSERT_TRUE(parsed.table) << parsed.error.message;
    dos::HostDos dos(std::move(*parsed.table), c.source_dir);
    // The other file system's source leaves the tmpfs all its room: fill most of it.
    std::string filler = mount_ + "/filler";
    std::filesystem::remove(filler);
    if (c.source_dir == tree_.Path("disk1")) {
      std::ofstream(filler, std::ios::binary) << std::string(150 * 1024, 'f');
    }
    EXPECT_EQ(CopyOneFile(dos, "A:\\BIG.DAT", "C:\\BIG.DAT"), CopyShortWrite);
    // The old text survives a copy that ran out of room halfway, so the target must not be emptied
    // or overwritten before the new contents are complete.
    EXPECT_EQ(ferrow::ReadText(mount_ + "/c/BIG.DAT"), "the version installed before");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(mount_ + "/c")) {
      left.push_back(e.path().filename().string());
    }
    // Listing the whole directory catches a partial file under whatever name it was written.
    EXPECT_EQ(left, std::vector<std::string>{"BIG.DAT"});
  }
}

TEST_F(HostFullDiskTest, FileThatFitsIsCopiedWhole) {
  // Source and copy together take 80 KB of the 256 KB, which shows that the refusal above comes
  // from the lack of room and not from the mount.
  const std::string data(40 * 1024, 'e');
  std::ofstream(mount_ + "/a/SMALL.DAT", std::ios::binary) << data;
  dos::ParsedDriveTable parsed =
      dos::ParseDriveTable("A: fixed " + mount_ + "/a\nC: fixed " + mount_ + "/c\n");
  ASSERT_TRUE(parsed.table) << parsed.error.message;
  dos::HostDos dos(std::move(*parsed.table), mount_);
  EXPECT_EQ(CopyOneFile(dos, "A:\\SMALL.DAT", "C:\\SMALL.DAT"), CopyDone);
  EXPECT_EQ(ferrow::ReadText(mount_ + "/c/SMALL.DAT"), data);
}

}  // namespace
}  // namespace installer::services
