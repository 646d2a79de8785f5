// DOS path resolution on arbitrary paths against a small tree (directories, mixed case,
// links inside and out of the root, a name holding a backslash): whatever the path, its
// host path is the root or below it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "installer/dos/paths.h"
#include "tests/support/scratch_dir.h"

namespace {

struct Tree {
  ferrow::ScratchDir dir{"dos-fuzz"};
  std::string base = dir.path().string();
  std::string root;
  std::string real_root;

  Tree() {
    root = base + "/root";
    std::filesystem::create_directories(root + "/Apps/Data");
    std::filesystem::create_directories(base + "/outside");
    std::ofstream(root + "/Apps/Setup.Exe") << "x";
    std::ofstream(root + "/a\\b") << "x";
    std::ofstream(base + "/outside/secret") << "x";
    symlink("Apps", (root + "/in").c_str());
    symlink("../outside", (root + "/out").c_str());
    symlink("/", (root + "/slash").c_str());
    symlink("missing", (root + "/dangling").c_str());
    real_root = dos::RealRoot(root);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Tree tree;
  std::string_view path(reinterpret_cast<const char*>(data), size);
  dos::Result<dos::DosPath> parsed =
      dos::ParseDosPath(path, 3, [](int) { return std::string("APPS\\DATA"); });
  if (!parsed.Ok()) return 0;
  for (const std::string& c : parsed.value.components) {
    if (c.empty() || c == "." || c == ".." || c.find('\\') != std::string::npos ||
        c.find('/') != std::string::npos) {
      std::abort();
    }
  }
  dos::Result<dos::HostPath> resolved = dos::ResolveBelowRoot(tree.root, parsed.value.components);
  if (!resolved.Ok()) return 0;
  const std::string& host = resolved.value.path;
  if (resolved.value.exists) {
    // Links are resolved: the host path is its own real path, and below the root.
    std::unique_ptr<char, decltype(&free)> real(realpath(host.c_str(), nullptr), &free);
    if (!real || host != real.get() || !dos::IsBelowRoot(host, tree.real_root)) std::abort();
  } else {
    std::size_t slash = host.rfind('/');
    std::string parent = host.substr(0, slash);
    std::string name = host.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || dos::RealRoot(parent) != parent ||
        !dos::IsBelowRoot(parent, tree.real_root)) {
      std::abort();
    }
  }
  return 0;
}
