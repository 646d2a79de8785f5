// The host layer's calls: each resolves its DOS path below the drive's root, applies the
// DOS rule that the host would not (read-only attributes, refusing directories and
// devices as files), then makes the POSIX call and turns errno into the DOS error.
#include "installer/dos/host_dos.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "installer/dos/dir_search.h"
#include "installer/dos/paths.h"
#include "installer/dos/run.h"

extern char** environ;

namespace dos {
namespace {

// A conventional memory block and a free heap top large enough for a child.
constexpr std::uint16_t kBlockParagraphs = 0x9000;  // 576 KB
constexpr std::uint32_t kHeapFreeBytes = 0x60000;   // 384 KB
constexpr int kFirstHandle = 5;                     // 0 to 4 are DOS's standard handles
constexpr int kMaxHandles = 255;
constexpr mode_t kOrdinaryMode = 0666;
constexpr mode_t kExecuteBits = 0111;
// DOS gives every PC the floppy letters A and B (B the phantom of a single floppy drive), so
// they answer the drive queries even when the table has no line for them.
constexpr int kLastFloppyLetter = 2;

std::int32_t CapBytes(unsigned long long bytes) {
  return static_cast<std::int32_t>(std::min<unsigned long long>(bytes, kMaxDosBytes));
}

std::string BaseName(const std::string& host) { return host.substr(host.rfind('/') + 1); }

// `host`, a path at or below the real root `root`, relative to it ("" for the root).
std::string RelativeToRoot(const std::string& host, const std::string& root) {
  if (host.size() <= root.size()) return {};
  return host.substr(root == "/" ? 1 : root.size() + 1);
}

UniqueFd OpenRoot(const std::string& root) {
  return UniqueFd(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The errno of a call that met a symbolic link on its way below the root.
bool MetALink(int err) { return err == ELOOP || err == EXDEV; }

// Clears the O_NONBLOCK that kept an open of something other than a file from waiting;
// `flags` are those it was opened with.
void MakeBlocking(int fd, int flags) {
  fcntl(fd, F_SETFL, flags & (O_APPEND | O_DIRECT | O_NOATIME));
}

int OpenError(int err) {
  switch (err) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    default:
      return kErrorAccessDenied;
  }
}

int ReadError(int err) { return err == EBADF ? kErrorInvalidHandle : kErrorReadFault; }
int WriteError(int err) { return err == EBADF ? kErrorInvalidHandle : kErrorWriteFault; }

bool DiskFull(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// A temporary file holding the drive table for a child, removed with this object.
class TableFile {
 public:
  explicit TableFile(const DriveTable& table) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "installer-drives-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    std::string text = FormatDriveTable(table);
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (written) {
      path_ = pattern;
    } else {
      unlink(pattern.c_str());
    }
  }
  ~TableFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A digest of the names, sizes and modification times of what `root` holds, in name
// order: the same for a disk left in the drive, another for the next disk of a set. Empty
// when the root cannot be read.
// nullopt when the root cannot be listed: an empty digest would make every unreadable disk of
// one real drive the same disk.
std::optional<std::string> RootContentsDigest(const std::string& root) {
  UniqueFd fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) return std::nullopt;
  Result<std::vector<std::string>> names = ListOpenDirectory(fd.Get());
  if (!names.Ok()) return std::nullopt;
  std::sort(names.value.begin(), names.value.end());
  std::string listing;
  for (const std::string& name : names.value) {
    struct stat st;
    if (fstatat(fd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    listing += name + '\0' + std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) +
               '.' + std::to_string(st.st_mtim.tv_nsec) + '\0';
  }
  return std::to_string(std::hash<std::string>{}(listing));
}

}  // namespace

std::unique_ptr<HostDos> HostDos::FromEnvironment(std::string& error) {
  ParsedDriveTable parsed = LoadDriveTable(std::getenv(kDrivesVariable));
  if (!parsed.table) {
    error = parsed.error.message;
    return nullptr;
  }
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  return std::make_unique<HostDos>(std::move(*parsed.table), cwd);
}

HostDos::HostDos(DriveTable table, const std::string& host_cwd)
    : table_(std::move(table)),
      block_paragraphs_(kBlockParagraphs),
      heap_free_bytes_(kHeapFreeBytes) {
  umask_ = umask(0);
  umask(umask_);
  std::string cwd = RealRoot(host_cwd);
  std::size_t deepest = 0;
  for (int drive = 1; drive <= kLastDrive; ++drive) {
    DriveEntry* entry = table_.Find(drive);
    if (!entry) continue;
    if (current_drive_ == 0) current_drive_ = drive;  // when no root holds the directory
    for (std::size_t disk = 0; disk < entry->roots.size(); ++disk) {
      std::string root = RealRoot(entry->roots[disk]);
      if (root.empty() || cwd.empty() || !IsBelowRoot(cwd, root)) continue;
      if (root.size() + 1 <= deepest) continue;
      deepest = root.size() + 1;
      current_drive_ = drive;
      entry->inserted = disk;
      std::string rest = cwd.substr(std::min(cwd.size(), root == "/" ? 1 : root.size() + 1));
      std::replace(rest.begin(), rest.end(), '/', '\\');
      std::fill(current_dirs_.begin(), current_dirs_.end(), std::string());
      current_dirs_[drive] = rest;
    }
  }
}

void HostDos::SetAroundRun(std::function<void()> before, std::function<void()> after) {
  before_run_ = std::move(before);
  after_run_ = std::move(after);
}

bool HostDos::IsFloppyLetter(int drive) const {
  const int number = drive == kCurrentDrive ? current_drive_ : drive;
  return number >= 1 && number <= kLastFloppyLetter;
}

const DriveEntry* HostDos::Drive(int drive) const {
  return table_.Find(drive == kCurrentDrive ? current_drive_ : drive);
}

HostDos::KnownRoot HostDos::RootOf(const DriveEntry& entry) {
  const std::string& root = entry.Root();
  auto it = roots_.find(root);
  struct stat st;
  // Still there (a removed directory has no links left), without walking its path again.
  if (it != roots_.end() && fstat(it->second.fd->Get(), &st) == 0 && st.st_nlink > 0) {
    return it->second;
  }
  KnownRoot found;
  found.path = RealRoot(root);
  if (!found.path.empty()) {
    found.fd = std::make_shared<UniqueFd>(OpenRoot(found.path));
    if (!found.fd->Valid()) {
      found = KnownRoot{};
    } else {
      // syncfs reports the write errors met since its descriptor was opened: opened with the
      // root, before anything is written to the drive, so that none is missed.
      found.flush_fd = std::make_shared<UniqueFd>(
          OpenBeneath(found.fd->Get(), "", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
  }
  if (found.path.empty()) {
    roots_.erase(root);
  } else {
    roots_[root] = found;
  }
  return found;
}

HostDos::Target HostDos::Resolve(std::string_view path, LastName last_name) {
  Target target;
  Result<DosPath> parsed =
      ParseDosPath(path, current_drive_, [this](int drive) { return current_dirs_[drive]; });
  if (!parsed.Ok()) {
    target.error = parsed.error;
    return target;
  }
  target.dos = std::move(parsed.value);
  const DriveEntry* entry = Drive(target.dos.drive);
  if (!entry) {
    target.error = kErrorPathNotFound;
    return target;
  }
  KnownRoot root = RootOf(*entry);
  target.root = std::move(root.path);
  target.root_fd = std::move(root.fd);
  if (target.root.empty()) {
    target.error = kErrorDriveNotReady;
    return target;
  }
  FinishTarget(target,
               ResolveBelowRealRoot(target.root, target.dos.components, &names_, last_name));
  return target;
}

HostDos::Target HostDos::ResolveAsSpelled(std::string_view path) {
  Target target;
  Result<DosPath> parsed =
      ParseDosPath(path, current_drive_, [this](int drive) { return current_dirs_[drive]; });
  const DriveEntry* entry = parsed.Ok() ? Drive(parsed.value.drive) : nullptr;
  if (!entry || parsed.value.components.empty()) return target;
  KnownRoot root = RootOf(*entry);
  if (root.path.empty()) return target;
  for (const std::string& component : parsed.value.components) {
    target.relative += (target.relative.empty() ? "" : "/") + component;
  }
  target.host = root.path == "/" ? "/" + target.relative : root.path + "/" + target.relative;
  target.exists = true;
  target.root = std::move(root.path);
  target.root_fd = std::move(root.fd);
  target.dos = std::move(parsed.value);
  return target;
}

HostDos::Target HostDos::ResolveBeside(const Target& sibling, std::string_view path,
                                       LastName last_name) {
  Result<DosPath> parsed =
      ParseDosPath(path, current_drive_, [this](int drive) { return current_dirs_[drive]; });
  const std::vector<std::string>& near = sibling.dos.components;
  if (sibling.error || !parsed.Ok() || parsed.value.drive != sibling.dos.drive || near.empty() ||
      parsed.value.components.size() != near.size() ||
      !std::equal(near.begin(), near.end() - 1, parsed.value.components.begin())) {
    return Resolve(path, last_name);
  }
  // The same drive a moment ago, and the same directory on it: neither is looked up again.
  Target target;
  target.dos = std::move(parsed.value);
  target.root = sibling.root;
  target.root_fd = sibling.root_fd;
  FinishTarget(target, dos::ResolveBeside(target.root, sibling.found, target.dos.components.back(),
                                          &names_, last_name));
  return target;
}

void HostDos::FinishTarget(Target& target, Result<HostPath> host) {
  target.error = host.error;
  target.host = host.value.path;
  target.exists = host.value.exists;
  target.found = std::move(host.value);
  target.is_root = target.dos.components.empty();
  if (target.error == kErrorNone) target.relative = RelativeToRoot(target.host, target.root);
}

Media HostDos::RemovableMedia(int drive) {
  const DriveEntry* entry = Drive(drive);
  if (!entry && IsFloppyLetter(drive)) return Media::kRemovable;
  if (!entry || entry->kind == DriveKind::kRemote) return Media::kFailed;
  return IsFloppy(entry->kind) ? Media::kRemovable : Media::kFixed;
}

Remote HostDos::RemoteDrive(int drive) {
  const DriveEntry* entry = Drive(drive);
  if (!entry && IsFloppyLetter(drive)) return Remote::kLocal;
  if (!entry) return Remote::kFailed;
  return entry->kind == DriveKind::kRemote ? Remote::kRemote : Remote::kLocal;
}

Result<int> HostDos::FatCount(int drive) {
  const DriveEntry* entry = Drive(drive);
  if (!entry || entry->kind == DriveKind::kRemote || RealRoot(entry->Root()).empty()) {
    return {kErrorInvalidDrive, 0};
  }
  return {kErrorNone, entry->fats};
}

std::int32_t HostDos::FreeSpace(int drive) {
  const DriveEntry* entry = Drive(drive);
  struct statvfs fs;
  if (!entry || statvfs(entry->Root().c_str(), &fs) != 0) return -1;
  if (entry->free) return *entry->free;
  return CapBytes(static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize);
}

std::int32_t HostDos::DiskSize(int drive) {
  const DriveEntry* entry = Drive(drive);
  struct statvfs fs;
  if (!entry || statvfs(entry->Root().c_str(), &fs) != 0) return -1;
  if (auto size = FloppySize(entry->kind)) return *size;
  return CapBytes(static_cast<unsigned long long>(fs.f_blocks) * fs.f_frsize);
}

int HostDos::CurrentDrive() { return current_drive_; }

Result<std::string> HostDos::CurrentDirectory(int drive) {
  if (drive == kCurrentDrive) drive = current_drive_;
  if (!table_.Find(drive)) return {kErrorInvalidDrive, {}};
  return {kErrorNone, current_dirs_[drive]};
}

Result<std::string> HostDos::DiskIdentity(int drive) {
  const DriveEntry* entry = Drive(drive);
  if (!entry) return {kErrorInvalidDrive, {}};
  struct stat st;
  const std::string root = RealRoot(entry->Root());
  if (root.empty() || stat(root.c_str(), &st) != 0) return {kErrorDriveNotReady, {}};
  // The root directory's own identity tells apart disks that are directories of their own;
  // the disks of one real drive share it (the same device, the root's fixed inode), and
  // what their roots hold tells them apart.
  const std::optional<std::string> contents = RootContentsDigest(root);
  if (!contents) return {kErrorDriveNotReady, {}};
  return {kErrorNone,
          std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + *contents};
}

int HostDos::FlushDrive(int drive) {
  const DriveEntry* entry = Drive(drive);
  if (!entry) return kErrorInvalidDrive;
  KnownRoot root = RootOf(*entry);
  if (root.path.empty()) return kErrorDriveNotReady;
  if (!root.flush_fd->Valid()) return kErrorAccessDenied;  // syncfs takes no O_PATH descriptor
  if (syncfs(root.flush_fd->Get()) != 0) return kErrorWriteFault;
  return kErrorNone;
}

void HostDos::ChangeDisks() {
  for (auto& entry : table_.drives) {
    if (entry && entry->roots.size() > 1) {
      entry->inserted = (entry->inserted + 1) % entry->roots.size();
    }
  }
}

int HostDos::FindFirst(std::string_view pattern, std::uint8_t attr, SearchRec& rec) {
  Result<DosPath> parsed =
      ParseDosPath(pattern, current_drive_, [this](int drive) { return current_dirs_[drive]; });
  if (!parsed.Ok()) return parsed.error;
  const DriveEntry* entry = Drive(parsed.value.drive);
  if (!entry) return kErrorPathNotFound;
  KnownRoot known = RootOf(*entry);
  const std::string& real_root = known.path;
  if (real_root.empty()) return kErrorDriveNotReady;
  std::vector<std::string>& parts = parsed.value.components;
  if (parts.empty()) return kErrorPathNotFound;
  std::string name = parts.back();
  parts.pop_back();
  Result<HostPath> dir = ResolveBelowRealRoot(real_root, parts, &names_);
  if (!dir.Ok() || !dir.value.exists) return kErrorPathNotFound;
  UniqueFd dir_fd(OpenBeneath(known.fd->Get(), RelativeToRoot(dir.value.path, real_root),
                              O_RDONLY | O_DIRECTORY));
  if (!dir_fd.Valid()) {
    // A directory that is there but cannot be read is not an empty one.
    return errno == EACCES || errno == EPERM ? kErrorAccessDenied : kErrorPathNotFound;
  }
  Result<std::vector<DirEntry>> found =
      SearchHostDirectory(dir_fd.Get(), dir.value.path, name, attr, real_root);
  if (!found.Ok()) return found.error;
  return BeginSearch(std::move(found.value), rec);
}

int HostDos::MakeDirectory(std::string_view path) {
  Target target = Resolve(path);
  if (target.error) return target.error;
  if (target.is_root || target.exists) return kErrorAccessDenied;
  const int root = target.root_fd->Get();
  BeneathParent parent = OpenParentBeneath(root, target.relative);
  if (!parent.dir.Valid()) {
    return errno == ENOENT || errno == ENOTDIR || MetALink(errno) ? kErrorPathNotFound
                                                                  : kErrorAccessDenied;
  }
  if (mkdirat(parent.dir.Get(), parent.name.c_str(), 0777) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? kErrorPathNotFound : kErrorAccessDenied;
  }
  NoteMade(target.host);
  return kErrorNone;
}

Result<int> HostDos::OpenExistingFile(const Target& target, int flags, mode_t* host_mode) {
  // O_NONBLOCK: a pipe put in a file's place must not make the open wait. (A device node,
  // whose open could do something, takes a privilege to make.)
  UniqueFd fd(OpenBeneath(target.root_fd->Get(), target.relative, flags | O_NONBLOCK));
  if (!fd.Valid()) return {OpenError(errno), -1};
  struct stat st;
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return {kErrorAccessDenied, -1};
  if (host_mode) *host_mode = st.st_mode;
  MakeBlocking(fd.Get(), flags);
  return {kErrorNone, fd.Release()};
}

int HostDos::CheckWritableFile(const Target& target) {
  Result<int> opened = OpenExistingFile(target, O_RDONLY);
  if (!opened.Ok()) return opened.error;
  UniqueFd fd(opened.value);
  struct stat st;
  if (fstat(fd.Get(), &st) != 0) return kErrorAccessDenied;
  return (OpenFileAttributes(fd.Get(), BaseName(target.host), st) & kAttrReadOnly) != 0
             ? kErrorAccessDenied
             : kErrorNone;
}

Result<int> HostDos::Open(std::string_view path, OpenMode mode) {
  const int flags = mode == OpenMode::kRead    ? O_RDONLY
                    : mode == OpenMode::kWrite ? O_WRONLY
                                               : O_RDWR;
  mode_t host_mode = 0;
  // A name spelled as the host spells it is the one the lookup would find first: opened as
  // spelled, it needs no lookup. Anything else (another case, a link, no such file) takes
  // the whole way.
  Target target = handles_.size() < kMaxHandles ? ResolveAsSpelled(path) : Target{};
  Result<int> opened{kErrorFileNotFound, -1};
  if (!target.relative.empty()) opened = OpenExistingFile(target, flags, &host_mode);
  if (!opened.Ok()) {
    target = Resolve(path);
    if (target.error) return {target.error, 0};
    if (!target.exists) return {kErrorFileNotFound, 0};
    if (handles_.size() >= kMaxHandles) return {kErrorTooManyOpenFiles, 0};
    opened = OpenExistingFile(target, flags, &host_mode);
    if (!opened.Ok()) return {opened.error, 0};
  }
  UniqueFd fd(opened.value);
  struct stat st;
  if (mode != OpenMode::kRead &&
      (fstat(fd.Get(), &st) != 0 ||
       (OpenFileAttributes(fd.Get(), BaseName(target.host), st) & kAttrReadOnly))) {
    return {kErrorAccessDenied, 0};
  }
  return {kErrorNone, AddHandle(fd.Release(), mode, host_mode)};
}

Result<int> HostDos::Create(std::string_view path, unsigned execute_bits) {
  Target target = Resolve(path);
  if (target.error) return {target.error, 0};
  if (target.is_root) return {kErrorAccessDenied, 0};
  if (handles_.size() >= kMaxHandles) return {kErrorTooManyOpenFiles, 0};
  const mode_t mode = kOrdinaryMode | (execute_bits & kExecuteBits);
  UniqueFd fd;
  if (target.exists) {
    // Checked before it is cut: a read-only file, or something else than a file, stays.
    if (int error = CheckWritableFile(target)) return {error, 0};
    Result<int> opened = OpenExistingFile(target, O_RDWR);
    if (!opened.Ok()) return {opened.error, 0};
    fd = UniqueFd(opened.value);
    // A file made anew: empty, ordinary permissions and attributes, whatever the old one had.
    if (ftruncate(fd.Get(), 0) != 0) return {kErrorAccessDenied, 0};
    fchmod(fd.Get(), mode & ~umask_);
    fremovexattr(fd.Get(), kDosAttribXattr);
    return {kErrorNone, AddHandle(fd.Release(), OpenMode::kReadWrite)};
  }
  Result<int> made = CreateMissing(target, mode);
  // Made by someone else since the lookup: not cut blindly.
  if (made.error == kErrorFileExists) made.error = kErrorAccessDenied;
  return made;
}

Result<int> HostDos::CreateNew(std::string_view path, unsigned execute_bits) {
  // The kept names answer for a name in another case; O_EXCL for the name itself.
  Target target = Resolve(path, LastName::kKeptNamesOnly);
  if (target.error) return {target.error, 0};
  if (target.is_root) return {kErrorAccessDenied, 0};
  if (target.exists) return {kErrorFileExists, 0};
  if (handles_.size() >= kMaxHandles) return {kErrorTooManyOpenFiles, 0};
  return CreateMissing(target, kOrdinaryMode | (execute_bits & kExecuteBits));
}

Result<int> HostDos::CreateMissing(const Target& target, mode_t mode) {
  const int root = target.root_fd->Get();
  // O_EXCL: a name that turned up since the lookup is not cut blindly.
  UniqueFd fd(OpenBeneath(root, target.relative, O_RDWR | O_CREAT | O_EXCL, mode));
  if (!fd.Valid()) {
    if (errno == EEXIST) return {kErrorFileExists, 0};
    return {errno == ENOENT || MetALink(errno) ? kErrorPathNotFound : OpenError(errno), 0};
  }
  NoteMade(target.host);
  return {kErrorNone, AddHandle(fd.Release(), OpenMode::kReadWrite)};
}

void HostDos::NoteMade(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  names_.Added(slash == 0 ? "/" : host.substr(0, slash), host.substr(slash + 1));
}

void HostDos::NoteRemoved(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  names_.Removed(slash == 0 ? "/" : host.substr(0, slash), host.substr(slash + 1));
}

void HostDos::NoteRenamed(const std::string& from, const std::string& to,
                          const struct stat* dir_now) {
  const std::size_t slash = from.rfind('/');
  names_.Renamed(slash == 0 ? "/" : from.substr(0, slash), from.substr(slash + 1),
                 to.substr(to.rfind('/') + 1), dir_now);
}

int HostDos::AddHandle(int fd, OpenMode mode, std::optional<mode_t> host_mode) {
  int handle = kFirstHandle;
  while (handles_.count(handle)) ++handle;
  handles_[handle] = OpenFile{fd, mode, host_mode};
  return handle;
}

const HostDos::OpenFile* HostDos::Handle(int handle) const {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

Result<std::size_t> HostDos::Read(int handle, std::span<std::uint8_t> buf) {
  const OpenFile* file = Handle(handle);
  if (!file) return {kErrorInvalidHandle, 0};
  if (file->mode == OpenMode::kWrite) return {kErrorAccessDenied, 0};
  std::size_t done = 0;
  while (done < buf.size()) {
    ssize_t n = read(file->fd, buf.data() + done, buf.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {ReadError(errno), done};
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return {kErrorNone, done};
}

Result<std::size_t> HostDos::Write(int handle, std::span<const std::uint8_t> data) {
  const OpenFile* file = Handle(handle);
  if (!file) return {kErrorInvalidHandle, 0};
  if (file->mode == OpenMode::kRead) return {kErrorAccessDenied, 0};
  if (data.empty()) {
    off_t here = lseek(file->fd, 0, SEEK_CUR);
    if (here < 0 || ftruncate(file->fd, here) != 0) return {WriteError(errno), 0};
    return {kErrorNone, 0};
  }
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(file->fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && DiskFull(errno)) break;  // the bytes that fit: a short write
    if (n < 0) return {WriteError(errno), done};
    done += static_cast<std::size_t>(n);
  }
  return {kErrorNone, done};
}

int HostDos::Close(int handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return kErrorInvalidHandle;
  int fd = it->second.fd;
  handles_.erase(it);
  // A network file system may report a failed write only now.
  if (close(fd) != 0 && errno != EINTR) return kErrorWriteFault;
  return kErrorNone;
}

int HostDos::Delete(std::string_view path) {
  Target target = Resolve(path);
  if (target.error) return target.error;
  if (!target.exists) return kErrorFileNotFound;
  if (target.is_root) return kErrorAccessDenied;
  if (int error = CheckWritableFile(target)) return error;
  const int root = target.root_fd->Get();
  BeneathParent parent = OpenParentBeneath(root, target.relative);
  if (!parent.dir.Valid()) return kErrorPathNotFound;
  // unlinkat removes the name itself, never what a link put there since would point to.
  if (unlinkat(parent.dir.Get(), parent.name.c_str(), 0) != 0) return OpenError(errno);
  NoteRemoved(target.host);
  return kErrorNone;
}

int HostDos::Rename(std::string_view from, std::string_view to) {
  return RenameTo(from, to, LastName::kKeptNamesOnly);
}

int HostDos::RenameTo(std::string_view from, std::string_view to, LastName target_name) {
  Target source = Resolve(from);
  if (source.error) return source.error;
  if (!source.exists) return kErrorFileNotFound;
  if (source.is_root) return kErrorAccessDenied;
  Target target = ResolveBeside(source, to, target_name);
  if (target.error) return target.error;
  if (target.is_root) return kErrorAccessDenied;
  if (target.exists) {
    if (int error = PrepareReplacement(source, target)) return error;
  }
  const RenameDirs dirs = OpenRenameDirs(source, target);
  if (!dirs.old_parent.dir.Valid() || dirs.new_dir < 0) return kErrorPathNotFound;
  // A name that only the kept names said was free may have been made since they were
  // read: RENAME_NOREPLACE does not replace it unseen.
  const bool no_replace = !target.exists && target_name == LastName::kKeptNamesOnly;
  if (renameat2(dirs.old_parent.dir.Get(), dirs.old_parent.name.c_str(), dirs.new_dir,
                dirs.new_name.c_str(), no_replace ? RENAME_NOREPLACE : 0) != 0) {
    // A file in the way, or a file system without RENAME_NOREPLACE: the whole lookup.
    if (no_replace && (errno == EEXIST || errno == EINVAL)) {
      return RenameTo(from, to, LastName::kLookedUp);
    }
    return errno == EXDEV ? kErrorNotSameDevice : OpenError(errno);
  }
  NoteRenameDone(source, target, dirs);
  return kErrorNone;
}

int HostDos::PrepareReplacement(const Target& source, const Target& target) {
  if (int error = CheckWritableFile(target)) return error;
  // The file that replaces another must be on the disk before its name is: else a
  // crash could leave the name with neither the old bytes nor the new ones.
  Result<int> opened = OpenExistingFile(source, O_RDONLY);
  if (!opened.Ok()) return opened.error;
  UniqueFd fd(opened.value);
  if (fdatasync(fd.Get()) != 0) return kErrorWriteFault;
  return kErrorNone;
}

HostDos::RenameDirs HostDos::OpenRenameDirs(const Target& source, const Target& target) {
  RenameDirs dirs;
  dirs.old_parent = OpenParentBeneath(source.root_fd->Get(), source.relative);
  // A rename within one directory (a copy's temporary name) needs its parent once.
  dirs.same_parent =
      source.root == target.root && source.relative.substr(0, source.relative.rfind('/') + 1) ==
                                        target.relative.substr(0, target.relative.rfind('/') + 1);
  if (dirs.same_parent) {
    dirs.new_name = target.relative.substr(target.relative.rfind('/') + 1);
    dirs.new_dir = dirs.old_parent.dir.Get();
  } else {
    dirs.new_parent = OpenParentBeneath(target.root_fd->Get(), target.relative);
    dirs.new_name = dirs.new_parent.name;
    dirs.new_dir = dirs.new_parent.dir.Get();
  }
  return dirs;
}

void HostDos::NoteRenameDone(const Target& source, const Target& target, const RenameDirs& dirs) {
  struct stat dir_now;
  if (dirs.same_parent && !target.exists) {
    // The directory's times as the rename left them, from its descriptor: no walk.
    NoteRenamed(source.host, target.host,
                fstat(dirs.old_parent.dir.Get(), &dir_now) == 0 ? &dir_now : nullptr);
  } else {
    NoteRemoved(source.host);
    if (!target.exists) NoteMade(target.host);
  }
}

unsigned HostDos::ExecuteBits(int handle) {
  const OpenFile* file = Handle(handle);
  if (!file) return 0;
  if (file->host_mode) return *file->host_mode & kExecuteBits;
  struct stat st;
  if (fstat(file->fd, &st) != 0) return 0;
  return st.st_mode & kExecuteBits;
}

BlockCopy HostDos::CopyBlock(int from, int to, std::span<std::uint8_t> buf) {
  const OpenFile* in = Handle(from);
  const OpenFile* out = Handle(to);
  if (!in || !out || in->mode == OpenMode::kWrite || out->mode == OpenMode::kRead) {
    return Dos::CopyBlock(from, to, buf);
  }
  std::size_t done = 0;
  while (done < buf.size()) {
    ssize_t n = copy_file_range(in->fd, nullptr, out->fd, nullptr, buf.size() - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return {kErrorNone, kErrorNone, done, done};  // the end of the source
    } else if (errno == EINTR) {
      continue;
    } else if (DiskFull(errno)) {
      return FullDiskBlock(in->fd, done, buf.size());
    } else {
      break;  // not between these files, or an error that the plain way will name
    }
  }
  if (done == buf.size()) return {kErrorNone, kErrorNone, done, done};
  BlockCopy rest = Dos::CopyBlock(from, to, buf.subspan(done));
  rest.read += done;
  rest.written += done;
  return rest;
}

// What a read and a short write would have left: the read takes as much as the block
// holds or the source has, and the source's position moves past it.
BlockCopy HostDos::FullDiskBlock(int fd, std::size_t written, std::size_t block) {
  std::size_t unread = 0;
  struct stat st;
  off_t here = lseek(fd, 0, SEEK_CUR);
  if (here >= 0 && fstat(fd, &st) == 0 && st.st_size > here) {
    unread = std::min(block - written, static_cast<std::size_t>(st.st_size - here));
  }
  if (unread > 0) lseek(fd, static_cast<off_t>(unread), SEEK_CUR);
  // The target refused bytes that were there to copy, so the read took more than it did.
  return {kErrorNone, kErrorNone, written + std::max<std::size_t>(unread, 1), written};
}

std::string HostDos::GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? value : "";
}

std::optional<std::string> HostDos::ProgramPath(std::string_view dos_path) {
  Target target = Resolve(dos_path);
  struct stat st;
  if (target.error || !target.exists || stat(target.host.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode) || !(st.st_mode & kExecuteBits)) {
    return std::nullopt;
  }
  return target.host;
}

std::vector<std::string> HostDos::ChildEnvironment(const std::string& drives_file) const {
  std::vector<std::string> env;
  std::string prefix = std::string(kDrivesVariable) + "=";
  for (char** e = environ; e && *e; ++e) {
    if (!std::string_view(*e).starts_with(prefix)) env.emplace_back(*e);
  }
  if (!drives_file.empty()) env.push_back(prefix + drives_file);
  return env;
}

int HostDos::RunWithTable(const std::function<int(const std::vector<std::string>&)>& run) {
  TableFile drives(table_);
  if (before_run_) before_run_();
  std::fflush(stdout);
  int result = run(ChildEnvironment(drives.Path()));
  if (after_run_) after_run_();
  return result;
}

std::string HostDos::ChildDirectory() {
  std::string current{DriveLetter(current_drive_)};
  current += ":\\";
  current += current_dirs_[current_drive_];
  Target target = Resolve(current);
  struct stat st;
  if (target.error || !target.exists || stat(target.host.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return {};
  }
  return target.host;
}

int HostDos::RunProgram(std::string_view path, std::string_view params) {
  // A child starts where DOS would have it: the current directory of the current drive, on
  // the disk in the drive now.
  const std::string dir = ChildDirectory();
  if (path.empty()) {
    return RunWithTable([&](const std::vector<std::string>& env) {
      return RunInterpreter(
          params, [this](std::string_view dos_path) { return ProgramPath(dos_path); }, env, stdout,
          dir);
    });
  }
  Target target = Resolve(path);
  if (target.error == kErrorDriveNotReady) return target.error;
  if (target.error || !target.exists) return kErrorFileNotFound;
  std::optional<std::string> program = ProgramPath(path);
  if (!program) return kErrorAccessDenied;
  std::vector<std::string> argv{*program};
  for (std::string& word : SplitCommandTail(params)) argv.push_back(std::move(word));
  return RunWithTable(
      [&](const std::vector<std::string>& env) { return RunHostProgram(argv, env, dir); });
}

std::uint16_t HostDos::BlockParagraphs() { return block_paragraphs_; }

int HostDos::ResizeBlock(std::uint16_t paragraphs) {
  block_paragraphs_ = paragraphs;
  return kErrorNone;
}

std::uint32_t HostDos::HeapFreeBytes() { return heap_free_bytes_; }

void HostDos::SetHeapFreeBytes(std::uint32_t bytes) { heap_free_bytes_ = bytes; }

}  // namespace dos
