// The in-memory DOS. Paths are reduced as on the host and looked up by their upper-case
// form in the inserted disk of their drive; search, open and create keep DOS's rules
// (attribute selection, read-only files refused for writing, missing parents).
#include "tests/support/fake_dos.h"

#include <algorithm>

#include "installer/dos/dir_search.h"

namespace dos {
namespace {

// Both sizes have to fit a signed 32-bit number, whose largest value is 2147483647; the remote
// drive's 1073741824 does, twice that wouldn't.
constexpr std::int32_t kFakeFixedSize = 100 * 1024 * 1024;
constexpr std::int32_t kFakeRemoteSize = 1024 * 1024 * 1024;
// As on the host layer: handles after DOS's five standard ones, as many as it allows, and
// of a file's permissions only its execute bits.
constexpr int kFirstHandle = 5;
constexpr std::size_t kMaxHandles = 255;
constexpr unsigned kExecuteBits = 0111;
// DOS gives every PC the floppy letters A and B, so they answer the drive queries even
// without a drive added for them.
constexpr int kLastFloppyLetter = 2;

// Numbers drives from 1 for A, in either letter case: c is 99, less 32 is 67, which gives 3. The
// keys of drives_ and the paths' drive numbers follow this count.
int DriveNumber(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  return letter - 'A' + 1;
}

// Cuts the last component from a key, so APPS\BIN gives APPS. A key without a backslash lies in
// the root, whose own key is empty.
std::string ParentKey(const std::string& key) {
  std::size_t slash = key.rfind('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

}  // namespace

// Sets up the figures by kind and puts in the given number of empty disks; with 0 the drive exists
// but isn't ready. A drive already under that letter is replaced together with its files. The
// returned reference lets a test adjust the figures afterwards.
FakeDrive& FakeDos::AddDrive(char letter, DriveKind kind, std::size_t disks) {
  FakeDrive d;
  if (IsFloppy(kind)) {
    d.media = Media::kRemovable;
    d.total_size = *FloppySize(kind);
    d.free_space = d.total_size;
  } else if (kind == DriveKind::kFixed) {
    d.total_size = kFakeFixedSize;
    d.free_space = kFakeFixedSize / 2;
  } else {
    d.media = Media::kFailed;
    d.remote = Remote::kRemote;
    // Without a FAT count the drive answers FatCount with an error, although it can be read and
    // written like the others.
    d.fats = std::nullopt;
    d.total_size = kFakeRemoteSize;
    d.free_space = kFakeRemoteSize / 2;
  }
  d.disks.resize(disks);
  return drives_[DriveNumber(letter)] = std::move(d);
}

FakeDrive& FakeDos::drive(char letter) { return drives_.at(DriveNumber(letter)); }

// Turns kCurrentDrive into the real number before the lookup and gives null for a drive that
// wasn't added. The callers below rely on null for their own error codes.
const FakeDrive* FakeDos::DriveAt(int drive) const {
  if (drive == kCurrentDrive) drive = current_drive;
  auto it = drives_.find(drive);
  return it == drives_.end() ? nullptr : &it->second;
}

// Dropping const is allowed here because the object this is called on isn't const.
FakeDrive* FakeDos::DriveAt(int drive) {
  return const_cast<FakeDrive*>(std::as_const(*this).DriveAt(drive));
}

bool FakeDos::IsFloppyLetter(int drive) const {
  const int number = drive == kCurrentDrive ? current_drive : drive;
  return number >= 1 && number <= kLastFloppyLetter;
}

// Takes the lowest free number: with 5, 6 and 7 open and 6 closed, the next is 6 again. The limit
// on open handles is checked by Open and Create before they come here.
int FakeDos::AddHandle(OpenFile file) {
  int handle = kFirstHandle;
  while (handles_.count(handle)) ++handle;
  handles_[handle] = std::move(file);
  return handle;
}

// Null for an unknown drive as well as for one without disks. The remainder keeps the index in
// range even when a test sets inserted past the last disk.
FakeDisk* FakeDos::InsertedDisk(int drive) {
  FakeDrive* d = DriveAt(drive);
  if (!d || d->disks.empty()) return nullptr;
  return &d->disks[d->inserted % d->disks.size()];
}

// First step of the path functions: resolves the drive, its inserted disk and the lookup key.
// Callers must look at error before the rest, since the disk is null after a failure. An unknown
// drive counts as path not found, an empty one as not ready.
FakeDos::Located FakeDos::Locate(std::string_view path) {
  Located at;
  // Supplies the directory that a path without a leading backslash starts from; a drive with no
  // entry is at its root.
  Result<DosPath> parsed = ParseDosPath(path, current_drive, [this](int drive) {
    auto it = current_dirs.find(drive);
    return it == current_dirs.end() ? std::string() : it->second;
  });
  if (!parsed.Ok()) {
    at.error = parsed.error;
    return at;
  }
  at.drive = parsed.value.drive;
  if (!DriveAt(at.drive)) {
    at.error = kErrorPathNotFound;
    return at;
  }
  at.disk = InsertedDisk(at.drive);
  if (!at.disk) {
    at.error = kErrorDriveNotReady;
    return at;
  }
  // The key is in upper case so that lookups ignore case, while name keeps the spelling for a node
  // still to be created. For the components Sub and file.txt the key is SUB\FILE.TXT and the
  // parent SUB. For the root, key, parent and name stay empty.
  at.key = UpperAscii(JoinDosComponents(parsed.value.components));
  at.parent = ParentKey(at.key);
  if (!parsed.value.components.empty()) at.name = parsed.value.components.back();
  return at;
}

// The root has no node of its own and counts as present. A parent that turns out to be a file
// doesn't count.
bool FakeDos::ParentExists(const Located& at) const {
  if (at.parent.empty()) return true;
  auto it = at.disk->nodes.find(at.parent);
  return it != at.disk->nodes.end() && it->second.directory;
}

std::string FakeDos::FullKey(int drive, const std::string& key) const {
  return std::string(1, DriveLetter(drive)) + ":\\" + key;
}

// Looks for a failure set for this path first and then for one set for the whole operation. An
// entry of kErrorNone for one path therefore exempts it from a general failure.
int FakeDos::Scripted(FakeOp op, const std::string& full_key) const {
  for (const std::string& key : {full_key, std::string()}) {
    auto it = failures_.find({op, key});
    if (it != failures_.end()) return it->second;
  }
  return kErrorNone;
}

// An empty path covers the operation on whatever path. A given path is resolved now, against the
// present current drive and directory, and needn't name an existing file. The failure repeats
// until ClearFailures.
void FakeDos::FailOn(FakeOp op, std::string_view path, int error) {
  std::string key;
  if (!path.empty()) {
    Located at = Locate(path);
    key = FullKey(at.drive, at.key);
  }
  failures_[{op, key}] = error;
}

void FakeDos::ClearFailures() { failures_.clear(); }

// Puts a node on a disk without DOS's checks: missing parents are made, and a node already there
// is replaced, even a read-only one. Without a disk index the inserted one is used; an unknown
// drive or index throws. The path must name something below the root.
void FakeDos::AddNode(std::string_view path, std::optional<std::size_t> disk, FakeNode node) {
  // Relative paths start at the root here, not at the current directory, so the prepared tree
  // doesn't depend on where a test has moved to.
  Result<DosPath> parsed = ParseDosPath(path, current_drive, [](int) { return std::string(); });
  FakeDrive& d = drives_.at(parsed.value.drive);
  FakeDisk& target = disk ? d.disks.at(*disk) : d.disks.at(d.inserted);
  const auto& parts = parsed.value.components;
  std::string key;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    key += (key.empty() ? "" : "\\") + UpperAscii(parts[i]);
    // A parent that exists is left alone, which keeps the attributes a test gave it.
    if (!target.nodes.count(key))
      target.nodes[key] = FakeNode{parts[i], true, kAttrDirectory, {}, 0};
  }
  key += (key.empty() ? "" : "\\") + UpperAscii(parts.back());
  node.name = parts.back();
  target.nodes[key] = std::move(node);
}

void FakeDos::AddFile(std::string_view path, std::string_view contents, std::uint8_t attr,
                      unsigned execute_bits) {
  AddNode(path, std::nullopt,
          FakeNode{{}, false, attr, std::string(contents), execute_bits & kExecuteBits});
}

void FakeDos::AddFileOnDisk(std::size_t disk, std::string_view path, std::string_view contents,
                            std::uint8_t attr) {
  AddNode(path, disk, FakeNode{{}, false, attr, std::string(contents), 0});
}

// Directories are marked twice, by the flag that open and delete look at and by the attribute bit
// that searches select on. Adding the bit here keeps the two in step.
void FakeDos::AddDirectory(std::string_view path, std::uint8_t attr) {
  AddNode(path, std::nullopt,
          FakeNode{{}, true, static_cast<std::uint8_t>(attr | kAttrDirectory), {}, 0});
}

// Looks at the inserted disk without asking for scripted failures, so a test can still inspect a
// file whose opening it made fail. The root gives null, as it has no node.
const FakeNode* FakeDos::Find(std::string_view path) const {
  // Locate isn't const because it hands out a disk that can be changed; this lookup just reads it.
  Located at = const_cast<FakeDos*>(this)->Locate(path);
  if (at.error || at.key.empty()) return nullptr;
  auto it = at.disk->nodes.find(at.key);
  return it == at.disk->nodes.end() ? nullptr : &it->second;
}

// An empty file gives an empty string, so it can be told from a missing file or a directory, which
// give no value.
std::optional<std::string> FakeDos::FileContents(std::string_view path) const {
  const FakeNode* node = Find(path);
  if (!node || node->directory) return std::nullopt;
  return node->data;
}

Media FakeDos::RemovableMedia(int drive) {
  const FakeDrive* d = DriveAt(drive);
  // Answers for A and B before the failure value below, but only when the drive wasn't added; an
  // added drive reports what the test set up.
  if (!d && IsFloppyLetter(drive)) return Media::kRemovable;
  return d ? d->media : Media::kFailed;
}

Remote FakeDos::RemoteDrive(int drive) {
  const FakeDrive* d = DriveAt(drive);
  if (!d && IsFloppyLetter(drive)) return Remote::kLocal;
  return d ? d->remote : Remote::kFailed;
}

// A query of the disk itself, so unlike the two above it fails for a floppy letter without a
// drive, and also when no disk is inserted.
Result<int> FakeDos::FatCount(int drive) {
  const FakeDrive* d = DriveAt(drive);
  if (!d || !d->fats || d->disks.empty()) return {kErrorInvalidDrive, 0};
  return {kErrorNone, *d->fats};
}

std::int32_t FakeDos::FreeSpace(int drive) {
  const FakeDrive* d = DriveAt(drive);
  if (!d || d->disks.empty()) return -1;
  // A disk that holds fewer bytes than the figure reports what it still holds.
  if (d->write_room && *d->write_room < static_cast<std::size_t>(std::max(d->free_space, 0))) {
    // The cast can't overflow, since this value is below free_space. With 50 MB given as free and
    // a write_room of 1000 the answer is 1000, in line with what Write will take.
    return static_cast<std::int32_t>(*d->write_room);
  }
  return d->free_space;
}

std::int32_t FakeDos::DiskSize(int drive) {
  const FakeDrive* d = DriveAt(drive);
  return d && !d->disks.empty() ? d->total_size : -1;
}

int FakeDos::CurrentDrive() { return current_drive; }

Result<std::string> FakeDos::CurrentDirectory(int drive) {
  if (drive == kCurrentDrive) drive = current_drive;
  if (!DriveAt(drive)) return {kErrorInvalidDrive, {}};
  auto it = current_dirs.find(drive);
  return {kErrorNone, it == current_dirs.end() ? std::string() : it->second};
}

// Without an identity of its own a disk is named by drive and position, such as A:0 and A:1, so a
// change of disks shows. Tests can give two disks the same identity to make them
// indistinguishable.
Result<std::string> FakeDos::DiskIdentity(int drive) {
  const FakeDrive* d = DriveAt(drive);
  if (!d) return {kErrorInvalidDrive, {}};
  if (d->disks.empty()) return {kErrorDriveNotReady, {}};
  const std::size_t index = d->inserted % d->disks.size();
  const std::string& identity = d->disks[index].identity;
  if (!identity.empty()) return {kErrorNone, identity};
  // Asking for the current drive has to give the same text as asking for it by number.
  const int number = drive == kCurrentDrive ? current_drive : drive;
  return {kErrorNone, std::string(1, DriveLetter(number)) + ":" + std::to_string(index)};
}

int FakeDos::FlushDrive(int drive) {
  const FakeDrive* d = DriveAt(drive);
  if (!d) return kErrorInvalidDrive;
  if (d->disks.empty()) return kErrorDriveNotReady;
  const int number = drive == kCurrentDrive ? current_drive : drive;
  // Noted before the scripted failure is looked up, so a failed flush is in the list too. The
  // failure is set with the drive's root as its path.
  flushed_drives.push_back(number);
  return Scripted(FakeOp::kFlushDrive, FullKey(number, ""));
}

// Moves each drive with several disks on to the next and back to the first after the last: with
// three disks 0, 1, 2, 0. Files opened before stay tied to the disk they were opened on, since
// their handles hold that disk.
void FakeDos::ChangeDisks() {
  for (auto& [number, d] : drives_) {
    if (d.disks.size() > 1) d.inserted = (d.inserted + 1) % d.disks.size();
  }
  ++disk_changes;
}

// Gathers the matches before the search begins, so files created or deleted during it don't change
// what it finds. They come in the order of their upper-case keys.
int FakeDos::FindFirst(std::string_view pattern, std::uint8_t attr, SearchRec& rec) {
  Located at = Locate(pattern);
  if (at.error) return at.error;
  if (int error = Scripted(FakeOp::kFindFirst, FullKey(at.drive, at.key))) return error;
  // A path that ends at the root has no name to match.
  if (at.key.empty() || !ParentExists(at)) return kErrorPathNotFound;
  std::vector<DirEntry> found;
  for (const auto& [key, node] : at.disk->nodes) {
    // The nodes of a disk are in one flat map, so deeper entries have to be passed over: for
    // parent APPS, APPS\X is taken and APPS\BIN\X is not.
    if (ParentKey(key) != at.parent) continue;
    if (!MatchesDosPattern(node.name, at.name) || !AttributesSelected(node.attr, attr)) continue;
    found.push_back({node.name, node.attr, static_cast<std::uint32_t>(node.data.size())});
  }
  return BeginSearch(std::move(found), rec);
}

int FakeDos::MakeDirectory(std::string_view path) {
  Located at = Locate(path);
  if (at.error) return at.error;
  if (int error = Scripted(FakeOp::kMakeDirectory, FullKey(at.drive, at.key))) return error;
  if (at.key.empty()) return kErrorAccessDenied;
  if (!ParentExists(at)) return kErrorPathNotFound;
  // An existing name is refused whether it belongs to a file or a directory.
  if (at.disk->nodes.count(at.key)) return kErrorAccessDenied;
  at.disk->nodes[at.key] = FakeNode{at.name, true, kAttrDirectory, {}, 0};
  return kErrorNone;
}

// The order of checks decides which error is seen when several apply: a scripted failure comes
// before a missing parent, and a missing file before the handle limit.
Result<int> FakeDos::Open(std::string_view path, OpenMode mode) {
  Located at = Locate(path);
  if (at.error) return {at.error, 0};
  if (int error = Scripted(FakeOp::kOpen, FullKey(at.drive, at.key))) return {error, 0};
  if (!ParentExists(at)) return {kErrorPathNotFound, 0};
  auto it = at.disk->nodes.find(at.key);
  // The root isn't in the map either, so it is let through here and refused as a directory below,
  // before the iterator is used.
  if (!at.key.empty() && it == at.disk->nodes.end()) return {kErrorFileNotFound, 0};
  if (handles_.size() >= kMaxHandles) return {kErrorTooManyOpenFiles, 0};
  // The root is a directory too.
  if (at.key.empty() || it->second.directory) return {kErrorAccessDenied, 0};
  if (mode != OpenMode::kRead && (it->second.attr & kAttrReadOnly)) return {kErrorAccessDenied, 0};
  return {kErrorNone, AddHandle(OpenFile{at.drive, at.disk, at.key, mode})};
}

// Makes the file or empties an existing one, which then has the archive attribute and the new
// execute bits. Directories and read-only files are refused. The handle limit is checked before
// the node is touched, so a failed call doesn't cost the old contents.
Result<int> FakeDos::Create(std::string_view path, unsigned execute_bits) {
  Located at = Locate(path);
  if (at.error) return {at.error, 0};
  if (int error = Scripted(FakeOp::kCreate, FullKey(at.drive, at.key))) return {error, 0};
  if (at.key.empty()) return {kErrorAccessDenied, 0};
  if (!ParentExists(at)) return {kErrorPathNotFound, 0};
  if (handles_.size() >= kMaxHandles) return {kErrorTooManyOpenFiles, 0};
  auto it = at.disk->nodes.find(at.key);
  if (it != at.disk->nodes.end() && (it->second.directory || (it->second.attr & kAttrReadOnly))) {
    return {kErrorAccessDenied, 0};
  }
  // A replaced file keeps the spelling it had, whatever case the caller wrote.
  std::string name = it != at.disk->nodes.end() ? it->second.name : at.name;
  at.disk->nodes[at.key] = FakeNode{name, false, kAttrArchive, {}, execute_bits & kExecuteBits};
  return {kErrorNone, AddHandle(OpenFile{at.drive, at.disk, at.key, OpenMode::kReadWrite})};
}

// The existence check precedes a scripted create failure, which is looked up in Create. A
// directory of that name counts as existing too; the root has no node and gets its refusal from
// Create.
Result<int> FakeDos::CreateNew(std::string_view path, unsigned execute_bits) {
  Located at = Locate(path);
  if (at.error) return {at.error, 0};
  if (at.disk->nodes.count(at.key) != 0) return {kErrorFileExists, 0};
  return Create(path, execute_bits);
}

// Handles keep a key and look the node up on each use. A file deleted or renamed while open thus
// gives null, which Read and Write report as a fault, where a stored pointer would dangle.
FakeNode* FakeDos::NodeOf(const OpenFile& file) {
  auto it = file.disk->nodes.find(file.key);
  return it == file.disk->nodes.end() ? nullptr : &it->second;
}

Result<std::size_t> FakeDos::Read(int handle, std::span<std::uint8_t> buf) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return {kErrorInvalidHandle, 0};
  if (it->second.mode == OpenMode::kWrite) return {kErrorAccessDenied, 0};
  OpenFile& file = it->second;
  // A scripted failure leaves the position where it was, so a later attempt reads the same bytes.
  if (int error = Scripted(FakeOp::kRead, FullKey(file.drive, file.key))) return {error, 0};
  FakeNode* node = NodeOf(file);
  if (!node) return {kErrorReadFault, 0};
  // A position at or past the end gives 0 bytes and no error, which is how the end of the file
  // shows. With 10 bytes, position 8 and a buffer of 4, this read gives 2 and the next 0.
  std::size_t n = file.pos < node->data.size() ? node->data.size() - file.pos : 0;
  n = std::min(n, buf.size());
  std::copy_n(node->data.begin() + static_cast<std::ptrdiff_t>(file.pos), n, buf.begin());
  file.pos += n;
  return {kErrorNone, n};
}

Result<std::size_t> FakeDos::Write(int handle, std::span<const std::uint8_t> data) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return {kErrorInvalidHandle, 0};
  if (it->second.mode == OpenMode::kRead) return {kErrorAccessDenied, 0};
  OpenFile& file = it->second;
  if (int error = Scripted(FakeOp::kWrite, FullKey(file.drive, file.key))) return {error, 0};
  FakeNode* node = NodeOf(file);
  if (!node) return {kErrorWriteFault, 0};
  // As in DOS, writing no bytes sets the file's length to the current position.
  if (data.empty()) {
    node->data.resize(file.pos);
    return {kErrorNone, 0};
  }
  std::size_t n = data.size();
  FakeDrive& d = *DriveAt(file.drive);
  if (d.write_room) {
    // A full disk shows as a short count without an error: with room for 100 bytes, a write of 512
    // gives 100 and the next one 0. The room shrinks by what is written, also when old bytes are
    // overwritten, and deleting a file doesn't give it back.
    n = std::min(n, *d.write_room);
    *d.write_room -= n;
  }
  // Grows the file but doesn't shorten it, so overwriting its middle keeps the bytes behind.
  if (node->data.size() < file.pos + n) node->data.resize(file.pos + n);
  std::copy_n(data.begin(), n, node->data.begin() + static_cast<std::ptrdiff_t>(file.pos));
  file.pos += n;
  return {kErrorNone, n};
}

int FakeDos::Close(int handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return kErrorInvalidHandle;
  // Looked up before the erase, which invalidates the iterator. The handle is gone even when a
  // failure is reported, so a second Close gives an invalid handle.
  int error = Scripted(FakeOp::kClose, FullKey(it->second.drive, it->second.key));
  handles_.erase(it);
  return error;
}

int FakeDos::Delete(std::string_view path) {
  Located at = Locate(path);
  if (at.error) return at.error;
  if (int error = Scripted(FakeOp::kDelete, FullKey(at.drive, at.key))) return error;
  // Asked before the lookup so that a missing directory and a missing file give different errors,
  // as in DOS. The root passes this check and is refused next.
  if (!ParentExists(at)) return kErrorPathNotFound;
  if (at.key.empty()) return kErrorAccessDenied;  // the root
  auto it = at.disk->nodes.find(at.key);
  if (it == at.disk->nodes.end()) return kErrorFileNotFound;
  if (it->second.directory || (it->second.attr & kAttrReadOnly)) return kErrorAccessDenied;
  at.disk->nodes.erase(it);
  return kErrorNone;
}

// Checks the source before the target, and a scripted failure is found under the target's path. A
// read-only source may be renamed; a read-only target may not be replaced.
int FakeDos::Rename(std::string_view from, std::string_view to) {
  Located source = Locate(from);
  if (source.error) return source.error;
  if (!ParentExists(source)) return kErrorPathNotFound;
  if (source.key.empty()) return kErrorAccessDenied;  // the root
  auto it = source.disk->nodes.find(source.key);
  if (it == source.disk->nodes.end()) return kErrorFileNotFound;
  Located target = Locate(to);
  if (target.error) return target.error;
  if (int error = Scripted(FakeOp::kRename, FullKey(target.drive, target.key))) return error;
  if (target.key.empty()) return kErrorAccessDenied;
  if (!ParentExists(target)) return kErrorPathNotFound;
  // Nothing is moved between drives; a caller has to copy and delete instead. Past this point both
  // paths are on the same disk.
  if (source.drive != target.drive) return kErrorNotSameDevice;
  auto old = target.disk->nodes.find(target.key);
  // Only an ordinary file is replaced, and only by a file; it keeps its name.
  if (old != target.disk->nodes.end() &&
      (old->second.directory || (old->second.attr & kAttrReadOnly) || it->second.directory)) {
    return kErrorAccessDenied;
  }
  const bool replaces = old != target.disk->nodes.end();
  // Copied before anything is erased: when both paths name the same file, erasing the source also
  // removes the node that old refers to.
  std::string name = replaces ? old->second.name : target.name;
  if (it->second.directory) return MoveDirectory(*source.disk, source.key, target.key, name);
  FakeNode node = std::move(it->second);
  source.disk->nodes.erase(it);
  node.name = std::move(name);
  target.disk->nodes[target.key] = std::move(node);
  return kErrorNone;
}

int FakeDos::MoveDirectory(FakeDisk& disk, const std::string& from, const std::string& to,
                           std::string name) {
  // The trailing backslash limits the prefix to real contents: for APPS it matches APPS\X but not
  // APPS2. Keys with a common prefix stand together in the map, so the walk can stop at the first
  // other one.
  const std::string below = from + "\\";
  if (to.starts_with(below)) return kErrorAccessDenied;  // into itself
  // Collected apart, since a new key put straight into the map could land in the range still being
  // walked.
  std::map<std::string, FakeNode> moved;
  for (auto it = disk.nodes.lower_bound(below);
       it != disk.nodes.end() && it->first.starts_with(below);) {
    // Replaces the front of the key: moving OLD to NEW turns OLD\A.TXT into NEW\A.TXT, with the
    // backslash coming from the part that is kept.
    moved[to + it->first.substr(from.size())] = std::move(it->second);
    it = disk.nodes.erase(it);
  }
  FakeNode dir = std::move(disk.nodes.at(from));
  disk.nodes.erase(from);
  dir.name = std::move(name);
  moved[to] = std::move(dir);
  // merge leaves keys that are already present untouched, so the target has to be free; Rename has
  // checked that.
  disk.nodes.merge(moved);
  return kErrorNone;
}

// An unknown handle or a deleted file gives 0, the same as a file without execute bits; there is
// no error to tell them apart.
unsigned FakeDos::ExecuteBits(int handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return 0;
  FakeNode* node = NodeOf(it->second);
  return node ? node->execute_bits & kExecuteBits : 0;
}

std::string FakeDos::GetEnv(std::string_view name) {
  auto it = env.find(std::string(name));
  return it == env.end() ? std::string() : it->second;
}

int FakeDos::RunProgram(std::string_view path, std::string_view params) {
  // Recorded before the hook runs, so a program that fails to start is listed too and the hook
  // receives its own record.
  runs.push_back({std::string(path), std::string(params), env});
  return on_run ? on_run(runs.back()) : kErrorNone;
}

std::uint16_t FakeDos::BlockParagraphs() { return block_paragraphs; }

// The errors are set apart for shrinking and growing, so a test can let the first pass and refuse
// the second. A request for the present size meets neither. A refused call changes nothing and
// isn't recorded.
int FakeDos::ResizeBlock(std::uint16_t paragraphs) {
  if (paragraphs < block_paragraphs && shrink_error) return shrink_error;
  if (paragraphs > block_paragraphs && grow_error) return grow_error;
  block_paragraphs = paragraphs;
  resizes.push_back(paragraphs);
  return kErrorNone;
}

std::uint32_t FakeDos::HeapFreeBytes() { return heap_free_bytes; }

// The heap figure is a number of its own and doesn't follow ResizeBlock, so code under test has to
// adjust both, and a test can see if one was forgotten.
void FakeDos::SetHeapFreeBytes(std::uint32_t bytes) { heap_free_bytes = bytes; }

}  // namespace dos
