// The scan keeps up to Depth() number-field reads in flight, in a window that slides over the
// file: record k's field lands in slot k % depth, and the fields are checked strictly in file
// order, so the first match is the first in the file however the reads finish. A field already
// in the page cache (a local disk read before) is read at once with a read that must not wait,
// which costs less than a round through the queue; only the others go into flight. Reads are
// started up to one record past the file's length at the start: that read delivers nothing and
// ends the scan, or, when the file grew meanwhile, the scan goes on.
#include "ferrow/station/lookup.h"

#include <sys/stat.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "ferrow/data/employee_file.h"
#include "ferrow/data/file_io.h"

namespace ferrow {
namespace {

constexpr std::uint32_t kNoDigest = 0;
constexpr std::uint32_t kFnvBasis = 2166136261U;
constexpr std::uint32_t kFnvPrime = 16777619U;

// A digest of a number as the comparison sees it: its length and its letters folded to one
// case. Never kNoDigest.
std::uint32_t Digest(std::span<const std::uint8_t> characters) {
  std::uint32_t h = (kFnvBasis ^ static_cast<std::uint32_t>(characters.size())) * kFnvPrime;
  for (const std::uint8_t c : characters) h = (h ^ FoldCase(c)) * kFnvPrime;
  return h == kNoDigest ? 1 : h;
}

std::uint32_t FieldDigest(std::span<const std::uint8_t> number_field) {
  if (number_field.empty()) return kNoDigest;
  const std::size_t length = std::min<std::size_t>(number_field[0], rec::kEmpnumber.capacity);
  if (length == 0 || number_field.size() <= length) return kNoDigest;
  return Digest(number_field.subspan(1, length));
}

std::uint32_t TypedDigest(std::string_view typed) {
  if (typed.empty() || typed.size() > rec::kEmpnumber.capacity) return kNoDigest;
  return Digest({reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()});
}

std::uint64_t NumberFieldOffset(std::size_t k) {
  return static_cast<std::uint64_t>(k) * kRecordSize + rec::kEmpnumber.offset;
}

// Records the file holds now, a partial last one counted.
std::size_t RecordsIn(const RecordCount& c) { return c.whole + (c.tail_bytes > 0 ? 1 : 0); }

LookupResult ReadError(std::size_t k, std::error_code ec) {
  return {LookupStatus::kReadError, k, ec};
}

// Reads record k whole into record for a number field that matched.
LookupResult TakeRecord(const EmployeeFile& file, std::size_t k, Record& record) {
  const RecordRead whole = file.ReadRecord(k, record);
  if (whole.status == ReadStatus::kError) return ReadError(k, whole.error);
  // A record cut short by the end of the file is the last one, and never punched.
  if (whole.status != ReadStatus::kRecord) return {LookupStatus::kNotFound, k, {}};
  return {LookupStatus::kFound, k, {}};
}

}  // namespace

void NumberMemory::Follow(const struct stat& file) {
  if (file.st_dev != device_ || file.st_ino != inode_ || file.st_size < size_) digests_.clear();
  device_ = file.st_dev;
  inode_ = file.st_ino;
  size_ = file.st_size;
}

bool NumberMemory::Learn(std::size_t k, std::span<const std::uint8_t> number_field) {
  if (k >= digests_.size()) digests_.resize(k + 1, kNoDigest);
  const std::uint32_t digest = FieldDigest(number_field);
  return std::exchange(digests_[k], digest) != digest;
}

std::optional<std::size_t> NumberMemory::Candidate(std::string_view typed, std::size_t from) const {
  const std::uint32_t digest = TypedDigest(typed);
  if (digest == kNoDigest || from >= digests_.size()) return std::nullopt;
  const auto it =
      std::find(digests_.begin() + static_cast<std::ptrdiff_t>(from), digests_.end(), digest);
  if (it == digests_.end()) return std::nullopt;
  return static_cast<std::size_t>(it - digests_.begin());
}

EmployeeLookup::EmployeeLookup(LookupOptions options)
    : queue_(MakeReadQueue(options.depth, options.allow_io_uring)),
      read_cached_(options.read_cached),
      slots_(queue_->Depth()) {}

LookupResult EmployeeLookup::Find(const EmployeeFile& file, std::string_view typed,
                                  Record& record) {
  struct stat st {};
  if (::fstat(file.Fd(), &st) != 0) return ReadError(0, ErrnoError());
  memory_.Follow(st);
  if (std::optional<LookupResult> remembered = FindRemembered(file, typed, record)) {
    return *remembered;
  }
  return Scan(file, typed, record);
}

std::optional<LookupResult> EmployeeLookup::FindRemembered(const EmployeeFile& file,
                                                           std::string_view typed, Record& record) {
  for (std::optional<std::size_t> k = memory_.Candidate(typed, 0); k;
       k = memory_.Candidate(typed, *k + 1)) {
    const RecordRead r = file.ReadRecord(*k, record);
    if (r.status == ReadStatus::kError) return ReadError(*k, r.error);
    if (r.status != ReadStatus::kRecord) return std::nullopt;
    const auto number =
        std::span<const std::uint8_t>(record).subspan(rec::kEmpnumber.offset, rec::kEmpnumber.size);
    if (NumberMatches(typed, number)) return LookupResult{LookupStatus::kFound, *k, {}};
    // Unchanged, it holds another number of the same digest: the next candidate may be it.
    // Changed, the number may be anywhere now.
    if (memory_.Learn(*k, number)) return std::nullopt;
  }
  return std::nullopt;
}

LookupResult EmployeeLookup::Scan(const EmployeeFile& file, std::string_view typed,
                                  Record& record) {
  const RecordCount count = file.CountRecords();
  if (count.error) return ReadError(0, count.error);
  std::size_t bound = RecordsIn(count) + 1;
  memory_.Reserve(RecordsIn(count));

  const std::size_t depth = slots_.size();
  std::size_t next = 0;            // the next record to start reading
  std::size_t checked = 0;         // the next record to check
  bool try_cached = read_cached_;  // until the file system refuses reads that must not wait
  std::optional<LookupResult> result;
  while (!result) {
    for (; next < checked + depth && next < bound; ++next) {
      Slot& slot = slots_[next % depth];
      if (try_cached && ReadCached(file, next, slot, try_cached)) continue;
      slot.finished = false;
      queue_->Start(file, next, NumberFieldOffset(next), slot.field);
      ++outstanding_;
    }
    while (checked < next && slots_[checked % depth].finished) {
      result = Check(file, typed, record, checked, slots_[checked % depth]);
      if (result) break;
      ++checked;
    }
    if (result) break;
    if (checked < next) {
      Collect();                 // the next field to check is still in flight
    } else if (next == bound) {  // every field checked and none ended: the file grew meanwhile
      const RecordCount now = file.CountRecords();
      if (now.error) return ReadError(checked, now.error);
      bound = std::max(bound + 1, RecordsIn(now) + 1);
    }
  }
  while (outstanding_ > 0) Collect();
  return *result;
}

bool EmployeeLookup::ReadCached(const EmployeeFile& file, std::size_t k, Slot& slot,
                                bool& try_cached) {
  iovec io{slot.field.data(), slot.field.size()};
  const ssize_t n =
      ::preadv2(file.Fd(), &io, 1, static_cast<off_t>(NumberFieldOffset(k)), RWF_NOWAIT);
  if (n < 0 && errno != EAGAIN) try_cached = false;  // left to the queue, which reports errors
  // Nothing at all is the end of the file (a read at or past it never waits); a part of the
  // field may be the end or a page not yet read, and is left to the queue, which tells them
  // apart. Sending the read that ends every scan through the queue costs a worker's wake-up.
  if (n != 0 && n != static_cast<ssize_t>(slot.field.size())) return false;
  Finish(k, slot, {static_cast<std::size_t>(n), {}});
  return true;
}

void EmployeeLookup::Finish(std::size_t k, Slot& slot, const ByteRead& result) {
  slot.result = result;
  slot.finished = true;
  if (!result.error && result.bytes == slot.field.size()) memory_.Learn(k, slot.field);
}

void EmployeeLookup::Collect() {
  const FinishedRead read = queue_->Next();
  --outstanding_;
  Finish(static_cast<std::size_t>(read.tag), slots_[read.tag % slots_.size()], read.result);
}

std::optional<LookupResult> EmployeeLookup::Check(const EmployeeFile& file, std::string_view typed,
                                                  Record& record, std::size_t k, const Slot& slot) {
  if (slot.result.error) return ReadError(k, slot.result.error);
  if (slot.result.bytes < slot.field.size()) return LookupResult{LookupStatus::kNotFound, k, {}};
  if (!NumberMatches(typed, slot.field)) return std::nullopt;
  return TakeRecord(file, k, record);
}

}  // namespace ferrow
