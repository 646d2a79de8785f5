// The drive table built from the host's mounts, for a run without INSTALLER_DRIVES.
#include "installer/dos/host_mounts.h"

#include <cstddef>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "installer/dos/table_words.h"

namespace dos {
namespace {

// Turns the text of a mounts table into a drive table. ParseMounts cuts each line into fields,
// DriveTableFromMounts sorts the mounts into root, removable, local and network groups, and then
// letters are handed out group by group. Whether a device is removable comes in through a function
// argument, so the sorting itself reads nothing from the host. DriveTableFromHostMounts supplies
// the real mounts text and the sysfs probe.
constexpr std::size_t kMaxRemovable = 2;
constexpr int kFirstFixedDrive = 3;  // C

struct Mount {
  std::string source;
  std::string dir;
  std::string type;
};

// The fields of /proc/self/mounts use \NNN octal escapes for spaces and the like.
std::vector<Mount> ParseMounts(std::string_view text) {
  std::vector<Mount> mounts;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string_view> words = SplitWords(line);
    // Source, directory and type are all needed; a line with fewer fields, a bad escape or a
    // directory that is not absolute is skipped without failing the rest.
    if (words.size() < 3) continue;
    auto source = UnescapeOctal(words[0]);
    auto dir = UnescapeOctal(words[1]);
    if (!source || !dir || dir->empty() || (*dir)[0] != '/') continue;
    mounts.push_back({*source, *dir, std::string(words[2])});
  }
  return mounts;
}

bool IsNetworkType(std::string_view type) {
  static constexpr std::string_view kTypes[] = {
      "nfs",   "nfs4",        "cifs",      "smb3", "smbfs",      "ncpfs",
      "afs",   "ceph",        "glusterfs", "9p",   "fuse.sshfs", "fuse.glusterfs",
      "davfs", "fuse.davfs2", "fuse.s3fs",
  };
  for (std::string_view t : kTypes) {
    if (type == t) return true;
  }
  return false;
}

bool IsLocalDiskSource(std::string_view source) { return source.starts_with("/dev/"); }

// File systems that live on a block device but are not a disk a user installs onto.
bool IsPseudoType(std::string_view type) {
  // A squashfs image on /dev/loop0 passes the "/dev/" test, so only its type keeps it from getting
  // a letter.
  static constexpr std::string_view kTypes[] = {"squashfs", "iso9660", "udf", "devtmpfs"};
  for (std::string_view t : kTypes) {
    if (type == t) return true;
  }
  return false;
}

}  // namespace

bool HostDeviceIsRemovable(std::string_view source) {
  if (!source.starts_with("/dev/")) return false;
  std::string name(source.substr(5));
  // A name with a further slash, such as mapper/data, has no directory of that name in sysfs and
  // counts as not removable.
  if (name.find('/') != std::string::npos) return false;
  // A partition's own directory has no "removable" file; its disk's directory has.
  for (const std::string& path :
       {"/sys/class/block/" + name + "/removable", "/sys/class/block/" + name + "/../removable"}) {
    std::ifstream in(path);
    char flag = 0;
    // A missing file makes the read fail and the next path is tried. The entries in
    // /sys/class/block are links, so ".." from sdb1 leads to the directory of sdb.
    if (in >> flag) return flag == '1';
  }
  return false;
}

DriveTable DriveTableFromMounts(std::string_view mounts, RemovableProbe removable) {
  std::vector<Mount> all = ParseMounts(mounts);
  std::set<std::string> seen;
  // These point into `all`, which must not change size while they are used.
  std::vector<const Mount*> removables, locals, remotes;
  const Mount* root = nullptr;
  for (const Mount& m : all) {
    // Only the first line for a directory counts, so one directory never gets two letters.
    if (!seen.insert(m.dir).second) continue;
    if (m.dir == "/") {
      root = &m;
    } else if (IsNetworkType(m.type)) {
      remotes.push_back(&m);
    } else if (IsLocalDiskSource(m.source) && !IsPseudoType(m.type)) {
      (removable(m.source) ? removables : locals).push_back(&m);
    }
  }
  DriveTable table;
  auto add = [&table](int drive, DriveKind kind, const std::string& dir) {
    DriveEntry entry;
    entry.kind = kind;
    entry.roots.push_back(dir);
    table.drives[drive - 1] = std::move(entry);
  };
  // Removable mounts beyond the second get no letter at all; they do not move on to the fixed
  // drives.
  for (std::size_t i = 0; i < removables.size() && i < kMaxRemovable; ++i) {
    add(static_cast<int>(i) + 1, DriveKind::kFloppy1440K, removables[i]->dir);
  }
  int next = kFirstFixedDrive;
  // The root file system is C whatever it is mounted from.
  add(next++, DriveKind::kFixed, root ? root->dir : std::string("/"));
  for (const Mount* m : locals) {
    if (next > 26) break;
    add(next++, DriveKind::kFixed, m->dir);
  }
  for (const Mount* m : remotes) {
    if (next > 26) break;
    add(next++, DriveKind::kRemote, m->dir);
  }
  return table;
}

DriveTable DriveTableFromHostMounts() {
  std::ifstream in("/proc/self/mounts");
  std::stringstream text;
  text << in.rdbuf();
  return DriveTableFromMounts(text.str(), HostDeviceIsRemovable);
}

}  // namespace dos
