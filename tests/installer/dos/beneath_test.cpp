// Opening below a root with either walk: what may be reached, what a link anywhere on the
// way does, and a directory swapped for a link while files are made through it.
#include "installer/dos/beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/installer/dos/temp_tree.h"

namespace dos {
namespace {

constexpr BeneathWalk kWalks[] = {BeneathWalk::kKernel, BeneathWalk::kComponents};

const char* WalkName(BeneathWalk walk) {
  return walk == BeneathWalk::kKernel ? "kernel walk" : "component walk";
}

class BeneathTest : public ::testing::Test {
 protected:
  BeneathTest() {
    tree_.File("root/dir/file.txt", "inside");
    tree_.File("outside/secret.txt", "outside");
    symlink(tree_.Path("outside").c_str(), tree_.Path("root/out").c_str());
    symlink("dir", tree_.Path("root/in").c_str());
    symlink("dir/file.txt", tree_.Path("root/filelink").c_str());
    root_ = UniqueFd(open(tree_.Path("root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }

  testing::TempTree tree_;
  UniqueFd root_;
};

TEST_F(BeneathTest, ReachesWhatIsBelowAndNoLinkOnTheWay) {
  const struct {
    const char* relative;
    int flags;
    int error;  // 0: opens
  } kCases[] = {
      {"dir/file.txt", O_RDONLY, 0},
      {"", O_PATH | O_DIRECTORY, 0},
      {"dir", O_RDONLY | O_DIRECTORY, 0},
      {"dir/new.txt", O_RDWR | O_CREAT | O_EXCL, 0},
      {"dir/missing.txt", O_RDONLY, ENOENT},
      {"out/secret.txt", O_RDONLY, ELOOP},  // a link out of the root on the way
      {"in/file.txt", O_RDONLY, ELOOP},     // even one that stays below it
      {"filelink", O_RDONLY, ELOOP},        // the last component
      {"out/made.txt", O_RDWR | O_CREAT, ELOOP},
      {"../outside/secret.txt", O_RDONLY, EXDEV},
  };
  for (BeneathWalk walk : kWalks) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(WalkName(walk)) + ": " + c.relative);
      std::filesystem::remove(tree_.Path("root/dir/new.txt"));
      UniqueFd fd(OpenBeneath(root_.Get(), c.relative, c.flags, 0644, walk));
      if (c.error == 0) {
        EXPECT_TRUE(fd.Valid()) << std::strerror(errno);
      } else {
        EXPECT_FALSE(fd.Valid());
        // The component walk meets a link as O_NOFOLLOW | O_DIRECTORY report it.
        if (walk == BeneathWalk::kKernel || c.error != ELOOP) {
          EXPECT_EQ(errno, c.error);
        } else {
          EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << std::strerror(errno);
        }
      }
    }
  }
  EXPECT_FALSE(tree_.Exists("outside/made.txt"));
}

TEST_F(BeneathTest, TheParentIsOpenedBeneathAndTheNameKept) {
  for (BeneathWalk walk : kWalks) {
    SCOPED_TRACE(WalkName(walk));
    BeneathParent parent = OpenParentBeneath(root_.Get(), "dir/sub", walk);
    ASSERT_TRUE(parent.dir.Valid());
    EXPECT_EQ(parent.name, "sub");
    EXPECT_EQ(mkdirat(parent.dir.Get(), parent.name.c_str(), 0755), 0);
    EXPECT_TRUE(std::filesystem::is_directory(tree_.Path("root/dir/sub")));
    std::filesystem::remove(tree_.Path("root/dir/sub"));
    EXPECT_EQ(OpenParentBeneath(root_.Get(), "TOP", walk).name, "TOP");
    EXPECT_FALSE(OpenParentBeneath(root_.Get(), "out/x", walk).dir.Valid());
  }
}

// A bounded smoke run: a few thousand creates against a directory swapped for a link to
// outside the root. Whatever the timing, nothing may be made outside.
TEST_F(BeneathTest, ADirectorySwappedForALinkNeverLetsACreateOut) {
  for (BeneathWalk walk : kWalks) {
    SCOPED_TRACE(WalkName(walk));
    int made = 0;
    {
      testing::DirectorySwapper swapper(tree_.Path("root/dir"), tree_.Path("outside"));
      // Until enough swaps and creates have met, however the threads are scheduled.
      for (int i = 0; i < testing::kRaceMaxRounds; ++i) {
        const std::string name = "dir/f" + std::to_string(i);
        UniqueFd fd(OpenBeneath(root_.Get(), name, O_RDWR | O_CREAT, 0644, walk));
        if (fd.Valid()) ++made;
        if (made > 0 && swapper.swaps() >= testing::kRaceSwaps) break;
        swapper.KeepPace(i);
      }
      EXPECT_GE(swapper.Stop(), testing::kRaceSwaps);
    }
    EXPECT_GT(made, 0);
    int outside = 0;
    for (const auto& e : std::filesystem::directory_iterator(tree_.Path("outside"))) {
      if (e.path().filename() != "secret.txt") ++outside;
    }
    EXPECT_EQ(outside, 0) << "files made outside the root";
  }
}

}  // namespace
}  // namespace dos
