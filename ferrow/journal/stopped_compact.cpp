#include "ferrow/journal/stopped_compact.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <variant>

#include "ferrow/data/employee_fields.h"
#include "ferrow/data/employee_file.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/journal/journal.h"
#include "ferrow/journal/last_change.h"

namespace ferrow {
namespace {

constexpr std::string_view kCopySuffix = ".compact";  // as EmployeeStore::Compact names it
// Only ferrow-admin compacts, into its files journal/admin-HOST.jsonl: the stations' files,
// which hold no compact, are not read back through.
constexpr std::string_view kAdminFilePrefix = "admin-";

// The newest compact event of any ferrow-admin journal file; nullopt when none.
std::optional<LastChange> NewestCompact(const std::filesystem::path& data_dir,
                                        std::error_code& error) {
  std::optional<LastChange> newest;
  for (const auto& file : JournalFiles(data_dir, error)) {
    if (error) return std::nullopt;
    if (!file.filename().string().starts_with(kAdminFilePrefix)) continue;
    std::optional<LastChange> last = LastCompactIn(file, error);
    if (error) return std::nullopt;
    if (last &&
        (!newest || last->event.at.UtcMilliseconds() > newest->event.at.UtcMilliseconds())) {
      newest = std::move(last);
    }
  }
  return newest;
}

// Whether every record of the copy is, byte for byte, the kept record of the file it copied.
bool HoldsTheKeptRecords(const EmployeeFile& copy, const EmployeeFile& file,
                         const std::vector<std::size_t>& kept) {
  Record a{};
  Record b{};
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (copy.ReadRecord(i, a).status != ReadStatus::kRecord ||
        file.ReadRecord(kept[i], b).status != ReadStatus::kRecord || a != b) {
      return false;
    }
  }
  return true;
}

// Whether the copy may be a compaction of the file at all, from their sizes: whole records,
// fewer than the file's. A copy that a compact stopped while writing it is not.
bool MayBeACompaction(const std::filesystem::path& staged, const std::filesystem::path& file,
                      std::error_code& error) {
  const std::uintmax_t copy = std::filesystem::file_size(staged, error);
  if (error == std::errc::no_such_file_or_directory) error.clear();  // renamed meanwhile
  if (error) return false;
  const std::uintmax_t now = std::filesystem::file_size(file, error);
  if (error) return false;
  return copy % kRecordSize == 0 && copy < now;
}

void SyncDirectoryOf(const std::filesystem::path& file) {
  const std::filesystem::path dir = file.parent_path();
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);  // best effort, as every rename of the data files: some refuse it
  ::close(fd);
}

}  // namespace

bool IsUnrenamedCopy(const std::filesystem::path& staged, const std::filesystem::path& file,
                     const std::vector<std::size_t>& kept) {
  std::error_code ec;
  const auto copy = EmployeeFile::Open(staged, EmployeeFile::Access::kReadOnly, ec);
  const auto now = EmployeeFile::Open(file, EmployeeFile::Access::kReadOnly, ec);
  if (!copy || !now) return false;
  const RecordCount copied = copy->CountRecords();
  const RecordCount there = now->CountRecords();
  if (copied.tail_bytes != 0 || copied.whole != kept.size() || there.whole <= kept.size()) {
    return false;
  }
  Record a{};
  Record b{};
  std::size_t next = 0;  // of `kept`
  for (std::size_t k = 0; k < there.whole; ++k) {
    if (now->ReadRecord(k, b).status != ReadStatus::kRecord) return false;
    if (next < kept.size() && kept[next] == k) {
      if (copy->ReadRecord(next++, a).status != ReadStatus::kRecord ||
          admin::RecordNumber(a) != admin::RecordNumber(b)) {
        return false;
      }
    } else if (!IsRemoved(b)) {
      return false;
    }
  }
  return next == kept.size();
}

CompactFinish FinishStoppedCompact(const std::filesystem::path& data_dir,
                                   std::chrono::milliseconds lock_wait, std::error_code& error) {
  error.clear();
  const std::filesystem::path path = data_dir / kEmployeeFileName;
  const std::filesystem::path staged = path.string() + std::string(kCopySuffix);
  if (!std::filesystem::exists(staged, error) || !JournalIsOn(data_dir)) {
    return error ? CompactFinish::kFailed : CompactFinish::kNone;
  }
  // The sizes first, before any lock: a copy left by a compact stopped while it wrote it (the
  // usual leftover, or a compact at work now) costs a punch nothing more.
  if (!MayBeACompaction(staged, path, error)) {
    return error ? CompactFinish::kFailed : CompactFinish::kLeft;
  }
  const auto file = EmployeeFile::Open(path, EmployeeFile::Access::kReadWrite, error);
  if (!file) return CompactFinish::kFailed;
  // No compact holds the lock once it is granted: the copy is complete or stale.
  const auto lock = file->LockFileWithin(lock_wait, error);
  if (!lock) return CompactFinish::kFailed;
  if (!file->IsAt(path, error)) return error ? CompactFinish::kFailed : CompactFinish::kNone;
  if (!std::filesystem::exists(staged, error)) {
    return error ? CompactFinish::kFailed : CompactFinish::kNone;  // finished meanwhile
  }
  // Again under the lock; then the journal.
  if (!MayBeACompaction(staged, path, error)) {
    return error ? CompactFinish::kFailed : CompactFinish::kLeft;
  }
  const std::optional<LastChange> last = NewestCompact(data_dir, error);
  if (error) return CompactFinish::kFailed;
  if (!last || last->failed) return CompactFinish::kLeft;
  const auto& kept = std::get<CompactEvent>(last->event.body).kept;
  if (!IsUnrenamedCopy(staged, path, kept)) return CompactFinish::kLeft;
  const auto copy = EmployeeFile::Open(staged, EmployeeFile::Access::kReadOnly, error);
  if (!copy) return CompactFinish::kFailed;
  if (!HoldsTheKeptRecords(*copy, *file, kept)) return CompactFinish::kLeft;
  // The copy was flushed before the compact's event; its owner and mode are the file's.
  if (std::rename(staged.c_str(), path.c_str()) != 0) {
    error = std::error_code(errno, std::generic_category());
    return CompactFinish::kFailed;
  }
  SyncDirectoryOf(path);
  return CompactFinish::kFinished;
}

}  // namespace ferrow
