// A temporary directory tree for the host layer's tests, removed with its contents when
// the fixture ends; and a fixture with a small tmpfs in such a tree, for writes that meet a
// full disk.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace dos::testing {

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dos-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  ~TempTree() {
    std::error_code ignored;
    // Read-only directories made by a test must not stop the clean-up.
    for (auto& e : std::filesystem::recursive_directory_iterator(root_, ignored)) {
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  std::string Dir(std::string_view relative) const {
    std::filesystem::create_directories(Path(relative));
    return Path(relative);
  }
  std::string File(std::string_view relative, std::string_view contents = "",
                   mode_t mode = 0644) const {
    std::string path = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    chmod(path.c_str(), mode);
    return path;
  }
  void DosAttrib(std::string_view relative, std::string_view value) const {
    setxattr(Path(relative).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0);
  }
  std::string Read(std::string_view relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(std::string_view relative) const {
    return std::filesystem::exists(std::filesystem::symlink_status(Path(relative)));
  }

 private:
  std::string root_;
};

// A size-limited tmpfs mounted at `mount_` (inside `tree_`) for each test, root only: the
// test is skipped with a message where it cannot be mounted.
class SmallTmpfsTest : public ::testing::Test {
 protected:
  explicit SmallTmpfsTest(std::string options) : options_(std::move(options)) {}
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a full disk needs a tmpfs mount, which needs root";
    mount_ = tree_.Dir("small");
    if (mount("tmpfs", mount_.c_str(), "tmpfs", 0, options_.c_str()) != 0) {
      mount_.clear();
      GTEST_SKIP() << "mounting a tmpfs was refused: " << std::strerror(errno);
    }
  }
  void TearDown() override {
    if (!mount_.empty()) umount2(mount_.c_str(), MNT_DETACH);
  }

  TempTree tree_;
  std::string mount_;

 private:
  std::string options_;
};

}  // namespace dos::testing
