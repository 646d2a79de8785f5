// A temporary directory tree for the host layer's tests, removed with its contents when
// the fixture ends (a ScratchDir); and a fixture with a small tmpfs in such a tree, for writes
// that meet a full disk.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace dos::testing {

// A scratch directory seen as the host layer sees paths: plain strings under root().
class TempTree {
 public:
  const std::string& root() const { return root_; }
  std::string Path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  std::string Dir(std::string_view relative) const { return dir_.Dir(relative).string(); }
  std::string File(std::string_view relative, std::string_view contents = "",
                   mode_t mode = 0644) const {
    return dir_.File(relative, contents, mode).string();
  }
  void DosAttrib(std::string_view relative, std::string_view value) const {
    setxattr(Path(relative).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0);
  }
  std::string Read(std::string_view relative) const { return ferrow::ReadText(Path(relative)); }
  bool Exists(std::string_view relative) const {
    return std::filesystem::exists(std::filesystem::symlink_status(Path(relative)));
  }

 private:
  ferrow::ScratchDir dir_{"dos-test"};
  std::string root_ = dir_.path().string();
};

// The drive table of the DOS tests' machine on `tree`: A a 1.44 MB floppy drive with the
// disks disk1 and disk2, C fixed (c) with two FATs, D fixed (d) with one and a reported
// free space of 1000 bytes, E a 360 KB floppy drive with no disk in it, F remote (f).
inline constexpr std::int32_t kMachineDriveDFree = 1000;
inline std::string MachineDriveTable(const TempTree& tree) {
  return "A: floppy-1.44M " + tree.Path("disk1") + " " + tree.Path("disk2") + "\n" + "C: fixed " +
         tree.Path("c") + " fats=2\n" + "D: fixed " + tree.Path("d") +
         " fats=1 free=" + std::to_string(kMachineDriveDFree) + "\n" + "E: floppy-360K " +
         tree.Path("nodisk") + "\n" + "F: remote " + tree.Path("f") + "\n";
}

// A size-limited tmpfs mounted on the directory `dir` while the object lives, root only.
class SmallTmpfs {
 public:
  SmallTmpfs(std::string dir, const std::string& options) : dir_(std::move(dir)) {
    if (geteuid() != 0) {
      refusal_ = "a full disk needs a tmpfs mount, which needs root";
    } else if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      refusal_ = std::string("mounting a tmpfs was refused: ") + std::strerror(errno);
    }
  }
  ~SmallTmpfs() {
    if (refusal_.empty()) umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  // Empty when it is mounted; else why it is not.
  const std::string& refusal() const { return refusal_; }

 private:
  std::string dir_;
  std::string refusal_;
};

// A SmallTmpfs at `mount_` (inside `tree_`) for each test: the test is skipped with a
// message where it cannot be mounted.
class SmallTmpfsTest : public ::testing::Test {
 protected:
  explicit SmallTmpfsTest(std::string options) : options_(std::move(options)) {}
  void SetUp() override {
    tmpfs_.emplace(tree_.Dir("small"), options_);
    if (!tmpfs_->refusal().empty()) GTEST_SKIP() << tmpfs_->refusal();
    mount_ = tree_.Path("small");
  }
  void TearDown() override { tmpfs_.reset(); }

  TempTree tree_;
  std::string mount_;

 private:
  std::string options_;
  std::optional<SmallTmpfs> tmpfs_;
};

// Runs `body` in a child process that permission bits bind as they bind an ordinary user
// (for root: without CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, so that a mode-000
// directory cannot be read), and returns its result; -1 when the child could not run it.
inline int RunBoundByPermissions(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, caps) != 0) _exit(255);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      caps[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
    }
    if (syscall(SYS_capset, &header, caps) != 0) _exit(255);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

// Swaps the directory `dir` for a symbolic link to `elsewhere` and back, over and over, on
// a thread of its own while the object lives: the race of someone who may write to a
// drive against the installer writing to it. A loop of writes runs until it has met
// kRaceSwaps swaps (and a success), calling KeepPace each round so that its rounds cannot
// run out first, however a loaded machine schedules the two threads.
inline constexpr int kRaceSwaps = 2000;
inline constexpr int kRaceRoundsPerSwap = 50;
inline constexpr int kRaceMaxRounds = 200000;
class DirectorySwapper {
 public:
  DirectorySwapper(std::string dir, std::string elsewhere)
      : dir_(std::move(dir)), aside_(dir_ + ".aside"), elsewhere_(std::move(elsewhere)) {
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        if (rename(dir_.c_str(), aside_.c_str()) != 0) continue;
        if (symlink(elsewhere_.c_str(), dir_.c_str()) == 0) {
          swaps_.fetch_add(1);
          unlink(dir_.c_str());
        }
        rename(aside_.c_str(), dir_.c_str());
      }
    });
  }
  ~DirectorySwapper() { Stop(); }
  DirectorySwapper(const DirectorySwapper&) = delete;
  DirectorySwapper& operator=(const DirectorySwapper&) = delete;

  // The swaps made so far.
  int swaps() const { return swaps_.load(); }
  // Waits until the swapper has made a swap for every kRaceRoundsPerSwap rounds of the
  // writing loop, so that the loop reaches kRaceSwaps swaps within kRaceMaxRounds rounds.
  void KeepPace(int round) const {
    while (swaps_.load() < round / kRaceRoundsPerSwap && !stop_.load()) std::this_thread::yield();
  }
  // Ends the swapping with the directory in its place; the number of swaps made.
  int Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    return swaps_.load();
  }

 private:
  std::string dir_, aside_, elsewhere_;
  std::atomic<bool> stop_{false};
  std::atomic<int> swaps_{0};
  std::thread thread_;
};

}  // namespace dos::testing
