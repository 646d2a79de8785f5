// The employee file goes through ferrow's EmployeeFile (the station's own reads, rewrites and
// locks); the zone-name file, which the station only reads and never locks, through plain
// POSIX calls here.
#include "ferrow/data/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include "ferrow/data/employee_file.h"
#include "ferrow/data/file_io.h"

namespace ferrow::admin {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

std::string OpenHint(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory ? " (ferrow-admin init creates it)" : "";
}

EmployeeFile OpenEmployees(const std::filesystem::path& file, EmployeeFile::Access access) {
  std::error_code ec;
  auto opened = EmployeeFile::Open(file, access, ec);
  if (!opened) Fail(FileMessage(file, "cannot open", ec) + OpenHint(ec));
  return std::move(*opened);
}

RecordCount Count(const EmployeeFile& f, const std::filesystem::path& file) {
  const RecordCount c = f.CountRecords();
  if (c.error) Fail(FileMessage(file, "cannot read its size", c.error));
  return c;
}

std::string TailText(const RecordCount& c) {
  return "ends in a partial record of " + std::to_string(c.tail_bytes) + " bytes at offset " +
         std::to_string(c.whole * kRecordSize) + " (after " + std::to_string(c.whole) +
         " whole records of " + std::to_string(kRecordSize) + " bytes)";
}

// Writes are refused on a file that is not a whole number of records: whatever made the tail
// may also have shifted the records, and the station never rewrites a partial record.
RecordCount RefuseTail(const RecordCount& c, const std::filesystem::path& file) {
  if (c.tail_bytes != 0) {
    Fail(FileMessage(file, TailText(c) +
                               "; refusing to change it (ferrow-admin repair cuts the partial "
                               "record off and keeps its bytes in a side file)"));
  }
  return c;
}

RecordCount CountForWriting(const EmployeeFile& f, const std::filesystem::path& file) {
  return RefuseTail(Count(f, file), file);
}

// Waits for a lock in the kernel's queue (EmployeeFile's timed wait), so that the wait can end:
// after waits.notice it says which file is held, after waits.give_up it fails.
template <typename LockWithin>
RangeLock WaitForLock(const std::filesystem::path& file, const LockWaits& waits,
                      LockWithin lock_within) {
  const auto first = std::min(waits.notice, waits.give_up);
  std::error_code ec;
  if (auto lock = lock_within(first, ec)) return std::move(*lock);
  if (ec != std::errc::timed_out) Fail(FileMessage(file, "cannot lock it", ec));
  if (first < waits.give_up) {
    if (waits.tell) {
      waits.tell(FileMessage(
          file, "another program holds its lock; waiting up to " + SecondsText(waits.give_up)));
    }
    if (auto lock = lock_within(waits.give_up - first, ec)) return std::move(*lock);
    if (ec != std::errc::timed_out) Fail(FileMessage(file, "cannot lock it", ec));
  }
  Fail(FileMessage(file, "another program still holds its lock after " +
                             SecondsText(waits.give_up) +
                             "; gave up, nothing changed (--wait SECONDS waits longer)"));
}

RangeLock LockWhole(const EmployeeFile& f, const std::filesystem::path& file,
                    const LockWaits& waits, LockKind kind = LockKind::kExclusive) {
  return WaitForLock(file, waits, [&](std::chrono::milliseconds wait, std::error_code& ec) {
    return f.LockFileWithin(wait, ec, kind);
  });
}

RangeLock LockOne(const EmployeeFile& f, const std::filesystem::path& file, std::size_t k,
                  const LockWaits& waits, LockKind kind) {
  return WaitForLock(file, waits, [&](std::chrono::milliseconds wait, std::error_code& ec) {
    return f.LockRecordWithin(k, wait, ec, kind);
  });
}

// Counts the records of a file another command may be appending to, without its whole-file
// lock: the file grows page by page while a record is written, so a tail seen then is counted
// again once a shared whole-file lock can be had, that is once such an append has ended.
RecordCount CountSettled(const EmployeeFile& f, const std::filesystem::path& file,
                         const LockWaits& waits) {
  const RecordCount c = Count(f, file);
  if (c.tail_bytes == 0) return c;
  const RangeLock settled = LockWhole(f, file, waits, LockKind::kShared);
  return Count(f, file);
}

// Whether the open file is still the one at the path; false sends the caller round again.
bool StillAt(const EmployeeFile& f, const std::filesystem::path& file) {
  std::error_code ec;
  const bool same = f.IsAt(file, ec);
  if (ec) Fail(FileMessage(file, "cannot read what it is", ec));
  return same;
}

// The file open with its whole-file lock, as the path names it once the lock is held.
struct WholeFile {
  EmployeeFile f;
  RangeLock lock;
};

// nullopt when the path names another file once the lock is held: the try starts over.
std::optional<WholeFile> OpenWholeLocked(const std::filesystem::path& file, const LockWaits& waits,
                                         EmployeeFile::Access access) {
  EmployeeFile f = OpenEmployees(file, access);
  RangeLock lock = LockWhole(f, file, waits);
  if (!StillAt(f, file)) return std::nullopt;
  return WholeFile{std::move(f), std::move(lock)};
}

Record ReadWhole(const EmployeeFile& f, const std::filesystem::path& file, std::size_t k) {
  Record record;
  const RecordRead r = f.ReadRecord(k, record);
  if (r.status == ReadStatus::kError) {
    Fail(FileMessage(file, "cannot read record " + std::to_string(k), r.error));
  }
  if (r.status != ReadStatus::kRecord) {
    Fail(FileMessage(file, "record " + std::to_string(k) + " is no longer there; try again"));
  }
  return record;
}

std::span<const std::uint8_t> NumberField(const Record& r) {
  return std::span(r).subspan(rec::kEmpnumber.offset, rec::kEmpnumber.size);
}

// Flushes a directory so that a new or renamed entry in it survives a crash.
void SyncDirectory(const std::filesystem::path& dir) {
  const ScopedFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() >= 0) (void)::fsync(fd.Get());  // best effort: some file systems refuse it
}

void SyncOrFail(int fd, const std::filesystem::path& file) {
  if (::fsync(fd) != 0) Fail(FileMessage(file, "cannot flush it to the disk", LastError()));
}

// The number fields of records 0..count-1; the caller holds whatever lock it needs.
void VisitNumbers(const EmployeeFile& f, const std::filesystem::path& file, std::size_t count,
                  const NumberVisitor& visit) {
  std::array<std::uint8_t, rec::kEmpnumber.size> number{};
  for (std::size_t k = 0; k < count; ++k) {
    const ByteRead r = f.ReadAt(k * kRecordSize + rec::kEmpnumber.offset, number);
    if (r.error) Fail(FileMessage(file, "cannot read record " + std::to_string(k), r.error));
    if (r.bytes < number.size()) break;  // shortened meanwhile
    visit(k, number);
  }
}

std::optional<std::size_t> FirstMatch(const EmployeeFile& f, const std::filesystem::path& file,
                                      std::size_t count, const NumberMatch& matches) {
  std::optional<std::size_t> first;
  VisitNumbers(f, file, count, [&](std::size_t k, std::span<const std::uint8_t> field) {
    if (!first && matches(field)) first = k;
  });
  return first;
}

void WarnTail(const RecordCount& c, const std::filesystem::path& file, ReadWarnings* warn) {
  if (c.tail_bytes != 0 && warn != nullptr) {
    warn->push_back(FileMessage(file, TailText(c) + "; it is left out"));
  }
}

// Writes the bytes in which `after` differs from `before` over record k, each step flushed
// before the next, in the order in which a step cut short loses nothing. By default: punch
// pairs, then their pair zones (which mark the slots used), then the head of the record (names,
// number, zones and the open clock-in, whose clearing thus comes after the pair it closes); a
// pair dropped frees its slot first; a pair changed in times and zone at once is one write, so
// that no crash leaves the new times with the old zone. A step is one write from the first to
// the last changed byte of its part, so an edit of names, number and zones is one write.
void WriteChanges(EmployeeFile& f, const std::filesystem::path& file, std::size_t k,
                  const Record& before, const Record& after, WriteOrder order) {
  struct Part {
    std::size_t begin, end;
  };
  constexpr Part kPairs{rec::kTime.offset, rec::kTime.offset + rec::kTime.size};
  constexpr Part kZones{rec::kTimezone.offset, rec::kTimezone.offset + rec::kTimezone.size};
  constexpr Part kHead{0, rec::kTime.offset};
  constexpr Part kTail{rec::kReserved.offset, kRecordSize};
  constexpr Part kWhole{0, kRecordSize};
  std::vector<Part> parts;
  switch (order) {
    case WriteOrder::kPairsFirst:
      parts = {kPairs, kZones, kHead, kTail};
      break;
    case WriteOrder::kZonesFirst:
      parts = {kZones, kPairs, kHead, kTail};
      break;
    case WriteOrder::kOneWrite:
      parts = {kWhole};
      break;
  }
  std::vector<RecordRange> steps;
  for (const Part& part : parts) {
    std::optional<std::size_t> first, last;
    for (std::size_t i = part.begin; i < part.end; ++i) {
      if (before[i] == after[i]) continue;
      if (!first) first = i;
      last = i;
    }
    if (first) steps.push_back({*first, *last + 1 - *first});
  }
  if (steps.empty()) return;
  if (auto ec = f.WriteRecordRanges(k, after, steps)) {
    Fail(FileMessage(file, "cannot write record " + std::to_string(k), ec));
  }
}

}  // namespace

NewFile::NewFile(const std::filesystem::path& file, std::string_view suffix) : path_(file) {
  path_ += suffix;
  ::unlink(path_.c_str());  // a leftover of an interrupted run
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) Fail(FileMessage(path_, "cannot create it", LastError()));
}

NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      kept_(std::exchange(other.kept_, true)) {}

NewFile::~NewFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!kept_) ::unlink(path_.c_str());
}

void NewFile::Write(std::uint64_t offset, std::span<const std::uint8_t> bytes) const {
  if (auto ec = PwriteFully(fd_, offset, bytes)) Fail(FileMessage(path_, "cannot write it", ec));
}

void NewFile::TakeOwnershipOf(int old_fd, const std::filesystem::path& old) const {
  struct stat st {};
  if (::fstat(old_fd, &st) != 0) Fail(FileMessage(old, "cannot read its owner", LastError()));
  struct stat mine {};
  if (::fstat(fd_, &mine) != 0) Fail(FileMessage(path_, "cannot read its owner", LastError()));
  if ((mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
      ::fchown(fd_, st.st_uid, st.st_gid) != 0) {
    Fail(FileMessage(old, "cannot give the new file its owner and group", LastError()) +
         " (run the command as the file's owner or as root)");
  }
  if (::fchmod(fd_, st.st_mode & 07777) != 0) {
    Fail(FileMessage(path_, "cannot set its permissions", LastError()));
  }
}

void NewFile::TakeOwnershipOf(const std::filesystem::path& old) const {
  std::error_code ec;
  const ScopedFd fd(OpenRegularFile(old, O_RDONLY, ec));
  if (fd.Get() >= 0) {
    TakeOwnershipOf(fd.Get(), old);
  } else if (ec != std::errc::no_such_file_or_directory) {
    Fail(FileMessage(old, "cannot open", ec));
  }
}

void NewFile::SetMode(mode_t mode) const {
  if (::fchmod(fd_, mode) != 0) Fail(FileMessage(path_, "cannot set its permissions", LastError()));
}

void NewFile::Flush() const { SyncOrFail(fd_, path_); }

void NewFile::RenameOver(const std::filesystem::path& to) {
  if (::rename(path_.c_str(), to.c_str()) != 0) {
    Fail(FileMessage(to, "cannot replace it", LastError()));
  }
  kept_ = true;
  SyncDirectory(to.parent_path());
}

void NewFile::LinkAs(const std::filesystem::path& to) {
  // A link, unlike a rename, never replaces a file made meanwhile by another command.
  if (::link(path_.c_str(), to.c_str()) != 0) {
    const auto ec = LastError();
    if (ec == std::errc::file_exists) {
      Fail(FileMessage(to, "exists already; --force replaces it (its data is lost)"));
    }
    Fail(FileMessage(to, "cannot create it", ec));
  }
  SyncDirectory(to.parent_path());  // the new name first: then the temporary one goes
}

std::string SecondsText(std::chrono::milliseconds ms) {
  const auto tenths = (ms.count() + 50) / 100;
  return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") +
         " s";
}

void Fail(const std::string& message) { throw AdminError(kExitFailed, message); }
void BadUsage(const std::string& message) { throw AdminError(kExitUsage, message); }

std::string FileMessage(const std::filesystem::path& file, std::string_view what) {
  return file.string() + ": " + std::string(what);
}

std::string FileMessage(const std::filesystem::path& file, std::string_view what,
                        const std::error_code& ec) {
  return FileMessage(file, what) + ": " + ec.message();
}

RecordCount EmployeeStore::Scan(ReadWarnings* warn, const RecordVisitor& visit) const {
  const EmployeeFile f = OpenEmployees(file_, EmployeeFile::Access::kReadOnly);
  const RecordCount c = CountSettled(f, file_, waits_);
  Record record;
  for (std::size_t k = 0; k < c.whole; ++k) {
    RangeLock lock = LockOne(f, file_, k, waits_, LockKind::kShared);
    const RecordRead r = f.ReadRecord(k, record);
    lock.Release();
    if (r.status == ReadStatus::kError) {
      Fail(FileMessage(file_, "cannot read record " + std::to_string(k), r.error));
    }
    if (r.status != ReadStatus::kRecord) break;  // shortened meanwhile
    visit(k, record);
  }
  WarnTail(c, file_, warn);
  return c;
}

RecordCount EmployeeStore::ScanNumbers(ReadWarnings* warn, const NumberVisitor& visit) const {
  const EmployeeFile f = OpenEmployees(file_, EmployeeFile::Access::kReadOnly);
  const RecordCount c = CountSettled(f, file_, waits_);
  VisitNumbers(f, file_, c.whole, visit);
  WarnTail(c, file_, warn);
  return c;
}

std::optional<FoundRecord> EmployeeStore::Find(
    ReadWarnings* warn, const NumberMatch& matches,
    const std::function<void(std::size_t k)>& later) const {
  const EmployeeFile f = OpenEmployees(file_, EmployeeFile::Access::kReadOnly);
  const RecordCount c = CountSettled(f, file_, waits_);
  std::optional<std::size_t> first;
  VisitNumbers(f, file_, c.whole, [&](std::size_t k, std::span<const std::uint8_t> field) {
    if (!matches(field)) return;
    if (first) {
      later(k);
    } else {
      first = k;
    }
  });
  WarnTail(c, file_, warn);
  if (!first) return std::nullopt;
  const RangeLock lock = LockOne(f, file_, *first, waits_, LockKind::kShared);
  return FoundRecord{*first, ReadWhole(f, file_, *first)};
}

ChangeTry<std::optional<FoundRecord>> EmployeeStore::Modify(const RecordChange& change) const {
  EmployeeFile f = OpenEmployees(file_, EmployeeFile::Access::kReadWrite);
  std::optional<RangeLock> whole;
  if (change.check) {
    whole.emplace(LockWhole(f, file_, waits_));
    if (!StillAt(f, file_)) return StartOver{};
  }
  const RecordCount c =
      whole ? CountForWriting(f, file_) : RefuseTail(CountSettled(f, file_, waits_), file_);
  const auto k = FirstMatch(f, file_, c.whole, change.find);
  if (!k) return std::nullopt;
  std::optional<RangeLock> one;
  if (!whole) {
    one.emplace(LockOne(f, file_, *k, waits_, LockKind::kExclusive));
    if (!StillAt(f, file_)) return StartOver{};
  }
  Record before = ReadWhole(f, file_, *k);
  if (!change.find(NumberField(before))) return StartOver{};  // changed before the lock
  if (change.settle) change.settle(f, *k, before);
  if (change.check) {
    VisitNumbers(f, file_, c.whole, [&](std::size_t j, std::span<const std::uint8_t> field) {
      change.check(*k, j, field);
    });
  }
  Record after = before;
  change.change(*k, after);
  WriteChanges(f, file_, *k, before, after, change.order);
  return FoundRecord{*k, after};
}

ChangeTry<std::size_t> EmployeeStore::Append(
    const Record& record, const NumberVisitor& check,
    const std::function<void(std::size_t k)>& before_write) const {
  std::optional<WholeFile> locked =
      OpenWholeLocked(file_, waits_, EmployeeFile::Access::kReadWrite);
  if (!locked) return StartOver{};
  WholeFile& w = *locked;
  const RecordCount c = CountForWriting(w.f, file_);
  VisitNumbers(w.f, file_, c.whole, check);
  if (before_write) before_write(c.whole);
  // One write of the whole record and an fsync, cut back when it fails; a crash in the middle
  // leaves a partial tail for `repair`.
  if (auto ec = w.f.AppendRecord(record)) Fail(FileMessage(file_, "cannot add the record", ec));
  return c.whole;
}

ChangeTry<std::optional<FoundRecord>> EmployeeStore::Remove(
    const NumberMatch& matches, const std::function<void(const Record&)>& check,
    const std::function<void(std::size_t k, const Record&)>& before_write) const {
  EmployeeFile f = OpenEmployees(file_, EmployeeFile::Access::kReadWrite);
  const RecordCount c = RefuseTail(CountSettled(f, file_, waits_), file_);
  const auto k = FirstMatch(f, file_, c.whole, matches);
  if (!k) return std::nullopt;
  const RangeLock lock = LockOne(f, file_, *k, waits_, LockKind::kExclusive);
  if (!StillAt(f, file_)) return StartOver{};
  const Record record = ReadWhole(f, file_, *k);
  if (!matches(NumberField(record))) return StartOver{};
  check(record);
  if (before_write) before_write(*k, record);
  if (auto ec = f.MarkRemoved(*k)) {
    Fail(FileMessage(file_, "cannot mark record " + std::to_string(*k) + " removed", ec));
  }
  return FoundRecord{*k, record};
}

ChangeTry<EmployeeStore::Compacted> EmployeeStore::Compact(
    const std::function<void(std::size_t k, const Record&)>& check,
    const std::function<void(const std::vector<std::size_t>& kept)>& before_rename) const {
  const std::optional<WholeFile> locked =
      OpenWholeLocked(file_, waits_, EmployeeFile::Access::kReadWrite);
  if (!locked) return StartOver{};
  const WholeFile& w = *locked;
  const RecordCount c = CountForWriting(w.f, file_);
  Compacted result;
  std::vector<std::size_t> kept;
  NewFile out(file_, ".compact");  // removed again when the check refuses
  for (std::size_t k = 0; k < c.whole; ++k) {
    const Record record = ReadWhole(w.f, file_, k);
    if (IsRemoved(record)) {
      check(k, record);
      ++result.dropped;
      continue;
    }
    out.Write(static_cast<std::uint64_t>(result.kept) * kRecordSize, record);
    ++result.kept;
    kept.push_back(k);
  }
  if (result.dropped == 0) return result;  // nothing to drop: the file stays as it is
  out.TakeOwnershipOf(w.f.Fd(), file_);
  out.Flush();
  if (before_rename) before_rename(kept);
  out.RenameOver(file_);  // still under the old file's lock: a waiting station then reopens
  return result;
}

ChangeTry<RecordCount> EmployeeStore::Repair(
    const std::filesystem::path& side,
    const std::function<void(const RecordCount&)>& before_cut) const {
  const std::optional<WholeFile> locked =
      OpenWholeLocked(file_, waits_, EmployeeFile::Access::kReadWrite);
  if (!locked) return StartOver{};
  const WholeFile& w = *locked;
  const RecordCount c = Count(w.f, file_);
  if (c.tail_bytes == 0) return c;
  if (before_cut) before_cut(c);
  const auto end = static_cast<std::uint64_t>(c.whole) * kRecordSize;
  std::vector<std::uint8_t> tail(c.tail_bytes);
  const ByteRead r = w.f.ReadAt(end, tail);
  if (r.error) Fail(FileMessage(file_, "cannot read its partial record", r.error));
  tail.resize(r.bytes);
  // The tail holds an employee's names and numbers: the side file is no more open than the file.
  struct stat st {};
  if (::fstat(w.f.Fd(), &st) != 0)
    Fail(FileMessage(file_, "cannot read its permissions", LastError()));
  {
    const ScopedFd fd(
        ::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0666));
    if (fd.Get() < 0) Fail(FileMessage(side, "cannot create it", LastError()));
    if (auto ec = PwriteFully(fd.Get(), 0, tail)) Fail(FileMessage(side, "cannot write it", ec));
    SyncOrFail(fd.Get(), side);
  }
  SyncDirectory(side.parent_path());
  // Only once the tail is safe in its side file.
  if (::ftruncate(w.f.Fd(), static_cast<off_t>(end)) != 0) {
    Fail(FileMessage(file_, "cannot cut the partial record off", LastError()));
  }
  SyncOrFail(w.f.Fd(), file_);
  return c;
}

NewFile EmployeeStore::Stage(const std::vector<Record>& records) const {
  NewFile out(file_, ".new-" + std::to_string(::getpid()));
  for (std::size_t k = 0; k < records.size(); ++k) {
    out.Write(static_cast<std::uint64_t>(k) * kRecordSize, records[k]);
  }
  out.Flush();
  return out;
}

ChangeTry<std::monostate> EmployeeStore::PutInPlace(NewFile& staged, bool replace) const {
  std::error_code ec;
  if (replace && std::filesystem::exists(file_, ec)) {
    const std::optional<WholeFile> locked =
        OpenWholeLocked(file_, waits_, EmployeeFile::Access::kReadWrite);
    if (!locked) return StartOver{};
    staged.TakeOwnershipOf(locked->f.Fd(), file_);
    staged.Flush();
    staged.RenameOver(file_);
    return std::monostate{};
  }
  staged.LinkAs(file_);
  return std::monostate{};
}

NewFile StageTcinitFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  NewFile out(file, ".new-" + std::to_string(::getpid()));
  out.Write(0, bytes);
  out.Flush();
  return out;
}

void WriteWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  NewFile staged = StageTcinitFile(file, bytes);
  staged.RenameOver(file);
}

void WriteWholeFile(const std::filesystem::path& file, std::string_view text) {
  WriteWholeFile(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::vector<std::uint8_t> ReadTcinitFile(const std::filesystem::path& file) {
  std::error_code ec;
  const ScopedFd fd(OpenRegularFile(file, O_RDONLY, ec));
  if (fd.Get() < 0) Fail(FileMessage(file, "cannot open", ec) + OpenHint(ec));
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(FileMessage(file, "cannot read it", LastError()));
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

void WriteTcinitField(const std::filesystem::path& file, const Field& field,
                      std::span<const std::uint8_t> field_bytes) {
  std::error_code ec;
  const ScopedFd fd(OpenRegularFile(file, O_RDWR, ec));
  if (fd.Get() < 0) Fail(FileMessage(file, "cannot open", ec) + OpenHint(ec));
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) Fail(FileMessage(file, "cannot read its size", LastError()));
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size < field.offset + field.size) {
    const std::vector<std::uint8_t> zeros(kZoneRecordSize - size, 0);
    if (auto wec = PwriteFully(fd.Get(), size, zeros)) {
      Fail(FileMessage(file, "cannot write it", wec));
    }
  }
  if (auto wec = PwriteFully(fd.Get(), field.offset, field_bytes)) {
    Fail(FileMessage(file, "cannot write it", wec));
  }
  SyncOrFail(fd.Get(), file);
}

}  // namespace ferrow::admin
