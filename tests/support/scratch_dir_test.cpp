// The scratch directory's clean-up: it must leave nothing behind whatever a test did to the
// permissions inside it, and touch nothing outside it on the way.
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/installer/dos/temp_tree.h"

namespace ferrow {
namespace {

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(ScratchDirTest, EachIsNewAndPrivate) {
  const ScratchDir a("scratch-test"), b("scratch-test");
  EXPECT_NE(a.path(), b.path());
  EXPECT_EQ(a.path().parent_path(), std::filesystem::temp_directory_path());
  EXPECT_EQ(a.path().filename().string().rfind("scratch-test-", 0), 0u) << a.path();
  EXPECT_EQ(ModeOf(a.path()), 0700u);
}

// Bound by permission bits (as an ordinary user is, and root without its overrides), the
// clean-up must first give back what a test took away, or the tree stays behind.
TEST(ScratchDirTest, RemovesDirectoriesATestLockedUp) {
  std::string left_behind;
  const int removed = dos::testing::RunBoundByPermissions([&] {
    std::filesystem::path path;
    {
      const ScratchDir dir("scratch-test");
      path = dir.path();
      dir.File("locked/deeper/file", "x");
      dir.File("read-only/file", "x", 0444);
      if (::chmod(dir.Dir("locked/deeper").c_str(), 0) != 0) return 2;
      if (::chmod(dir.Dir("locked").c_str(), 0) != 0) return 2;
      if (::chmod(dir.Dir("read-only").c_str(), 0555) != 0) return 2;
    }
    return std::filesystem::exists(path) ? 1 : 0;
  });
  ASSERT_NE(removed, -1) << "could not drop the permission overrides";
  EXPECT_EQ(removed, 0) << "the scratch directory was left behind";
}

// A link inside the tree to a file or directory outside it: giving permissions back must not
// reach through it, and the removal must not follow it.
TEST(ScratchDirTest, ReachesNothingThroughALink) {
  const ScratchDir outside("scratch-test-outside");
  const auto file = outside.File("keep", "kept", 0400);
  const auto dir = outside.Dir("kept-dir");
  ::chmod(dir.c_str(), 0500);
  {
    const ScratchDir dir_with_links("scratch-test");
    std::filesystem::create_symlink(file, dir_with_links.path() / "to-file");
    std::filesystem::create_directory_symlink(dir, dir_with_links.path() / "to-dir");
  }
  EXPECT_EQ(ReadText(file), "kept");
  EXPECT_EQ(ModeOf(file), 0400u);
  EXPECT_EQ(ModeOf(dir), 0500u);
}

TEST(ScratchDirTest, WholeFileWritesReplaceAndReportFailure) {
  const ScratchDir dir("scratch-test");
  const auto file = dir.path() / "f";
  WriteText(file, "a longer first text");
  WriteBytes(file, Bytes{'o', 'k', 0, 0xFF});
  EXPECT_EQ(ReadBytes(file), (Bytes{'o', 'k', 0, 0xFF}));
  EXPECT_THROW(WriteText(dir.path() / "missing-dir" / "f", "x"), std::system_error);
  EXPECT_THROW(WriteText("/dev/full", "x"), std::system_error);
  EXPECT_TRUE(ReadBytes(dir.path() / "absent").empty());
}

}  // namespace
}  // namespace ferrow
