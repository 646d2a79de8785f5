// employee.dat opened over POSIX calls: reading, counting and rewriting records, and the
// byte-range locks that several stations sharing the file take.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "ferrow/data/file_io.h"
#include "ferrow/data/record_layout.h"

namespace ferrow {

enum class ReadStatus {
  kRecord,   // a whole record
  kPartial,  // the file ends inside this record: never to be matched or rewritten
  kEnd,      // no bytes left
  kError,    // the read failed (not the end of the file)
};

struct RecordRead {
  ReadStatus status = ReadStatus::kEnd;
  std::size_t index = 0;  // the record read
  std::size_t bytes = 0;  // bytes delivered into the buffer
  std::error_code error;
};

struct RecordCount {
  std::size_t whole = 0;       // whole records
  std::size_t tail_bytes = 0;  // bytes of a partial record after them
  std::error_code error;
};

enum class LockWait { kBlock, kTry };
enum class LockKind { kExclusive, kShared };

// Takes an open file description lock of `length` bytes of fd from `start` (a length of 0
// reaches past any end of the file), waiting at most `max_wait` for another holder (a stopped
// process, a hung network client) to let go; then std::errc::timed_out. A wait of 0 tries once.
std::error_code LockRangeWithin(int fd, off_t start, off_t length,
                                std::chrono::milliseconds max_wait, LockKind kind);

// A held byte-range lock (open file description lock) of an EmployeeFile; released when
// destroyed. It must not outlive the file it was taken on.
class RangeLock {
 public:
  RangeLock(RangeLock&& other) noexcept;
  RangeLock& operator=(RangeLock&& other) noexcept;
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;
  ~RangeLock();

  void Release();

 private:
  friend class EmployeeFile;
  RangeLock(int fd, off_t start, off_t length) : fd_(fd), start_(start), length_(length) {}

  int fd_ = -1;
  off_t start_ = 0;
  off_t length_ = 0;
};

// A range of a record's bytes: one step of a partial rewrite.
struct RecordRange {
  std::size_t offset = 0;  // within the record
  std::size_t size = 0;
};

// One try at changing employee.dat ends in its result or in StartOver: once the try's lock was
// granted, the path named another file (ferrow-admin compact renamed a new one over it) or the
// record no longer held the employee sought. Nothing was changed; the journal's one change loop
// (journaled_change.h) starts the change over on the file as it is now.
struct StartOver {};
template <typename T>
using ChangeTry = std::variant<T, StartOver>;

// employee.dat opened on a POSIX file descriptor, closed when destroyed. It is never created
// here, never lengthened and never shortened by a rewrite.
class EmployeeFile {
 public:
  enum class Access { kReadWrite, kReadOnly };

  // Opens an existing file; nullopt with `ec` set when it cannot be opened.
  static std::optional<EmployeeFile> Open(const std::filesystem::path& path, Access access,
                                          std::error_code& ec);

  EmployeeFile(EmployeeFile&& other) noexcept;
  EmployeeFile& operator=(EmployeeFile&& other) noexcept;
  EmployeeFile(const EmployeeFile&) = delete;
  EmployeeFile& operator=(const EmployeeFile&) = delete;
  ~EmployeeFile();

  int Fd() const { return fd_; }

  // Sequential reads from the first record on; Rewind starts again from it.
  RecordRead ReadNext(std::span<std::uint8_t, kRecordSize> buf);
  void Rewind() { next_ = 0; }

  // Reads record k afresh.
  RecordRead ReadRecord(std::size_t k, std::span<std::uint8_t, kRecordSize> buf) const;

  // Reads out.size() bytes at a file offset (a small window of a record, say).
  ByteRead ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;

  RecordCount CountRecords() const;

  // Writes buf over record k and flushes it to the disk (fsync). Refused when record k is not
  // a whole record of the file. An empty result means the record is on the disk.
  std::error_code RewriteRecord(std::size_t k, std::span<const std::uint8_t, kRecordSize> buf);

  // Writes only the given ranges of `record` over record k, one step after the other, each
  // flushed (fsync) before the next begins: a write cut short at any byte leaves the record as
  // the finished steps and a prefix of the next one make it. The caller orders the steps so
  // that every such prefix is a record that loses nothing. Refused when record k is not a
  // whole record of the file or a range leaves the record. An empty result means every step
  // is on the disk; after an error the steps not begun are not written.
  std::error_code WriteRecordRanges(std::size_t k,
                                    std::span<const std::uint8_t, kRecordSize> record,
                                    std::span<const RecordRange> steps);

  // Fault injection: from now on the file takes only `bytes` more bytes of writes; the write
  // that crosses the budget is cut short there and fails as a full disk does (ENOSPC).
  void FailWritesAfter(std::uint64_t bytes) { write_budget_ = bytes; }

  // Appends buf as a new last record and flushes it (fsync). Refused when the file does not end
  // on a record boundary; a failed write cuts the file back to its old length. The caller
  // holds the whole-file lock.
  std::error_code AppendRecord(std::span<const std::uint8_t, kRecordSize> buf);

  // Marks record k removed (see IsRemoved): its number's length byte 0, flushed, then its dead
  // byte, flushed; no other byte changes. Refused when record k is not a whole record. The
  // caller holds the record's lock.
  std::error_code MarkRemoved(std::size_t k);

  // Whether `path` still names this open file (same device and inode). False once another file
  // has been renamed over the path (a compacted employee file): the caller then opens the path
  // again and finds its record there.
  bool IsAt(const std::filesystem::path& path, std::error_code& ec) const;

  // Locks record k's byte range, or the whole file (every record, present and future).
  std::optional<RangeLock> LockRecord(std::size_t k, std::error_code& ec,
                                      LockWait wait = LockWait::kBlock,
                                      LockKind kind = LockKind::kExclusive) const;
  std::optional<RangeLock> LockFile(std::error_code& ec, LockWait wait = LockWait::kBlock,
                                    LockKind kind = LockKind::kExclusive) const;

  // As above, but waiting at most `max_wait` for another holder (a stopped process, a hung
  // network client) to let go; then nullopt with `ec` std::errc::timed_out. A wait of 0 tries
  // once.
  std::optional<RangeLock> LockRecordWithin(std::size_t k, std::chrono::milliseconds max_wait,
                                            std::error_code& ec,
                                            LockKind kind = LockKind::kExclusive) const;
  std::optional<RangeLock> LockFileWithin(std::chrono::milliseconds max_wait, std::error_code& ec,
                                          LockKind kind = LockKind::kExclusive) const;

 private:
  explicit EmployeeFile(int fd) : fd_(fd) {}
  std::optional<RangeLock> Lock(off_t start, off_t length, std::error_code& ec, LockWait wait,
                                LockKind kind) const;
  std::optional<RangeLock> LockWithin(off_t start, off_t length, std::chrono::milliseconds max_wait,
                                      std::error_code& ec, LockKind kind) const;

  // PwriteFully under the injected write budget, if any.
  std::error_code Write(std::uint64_t offset, std::span<const std::uint8_t> bytes);

  int fd_ = -1;
  std::size_t next_ = 0;                       // the record ReadNext reads
  std::optional<std::uint64_t> write_budget_;  // bytes left before an injected failure
};

}  // namespace ferrow
