// The station's two data files. employee.dat is a headerless sequence of fixed-size employee
// records; tcinit.dat holds the names of the ten zones (job types). Text fields are a length
// byte followed by `capacity` character bytes; only the first `length` belong to the value and
// the rest are carried along unchanged. The station keeps a record raw in `buf`, changes a few
// bytes of it and writes the whole record back, so every byte it does not interpret survives.
// Decoding is bounds-safe on any input: a length byte over its field's capacity reads as the
// capacity, and bytes past the end of a short buffer are absent (texts end there, bytes read 0).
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

namespace ferrow {

inline constexpr std::size_t kRecordSize = 22283;
inline constexpr std::size_t kTcbufSize = 1161;
inline constexpr int kZoneCount = 10;
inline constexpr int kSlots = 10;  // punch slots per day, 0..9
inline constexpr int kDays = 366;  // days in the slot tables, 1..366
inline constexpr std::size_t kPunchPairSize = 5;

// One field of a file layout. `capacity` is the number of character bytes of a text field
// (its size is then capacity + 1, the length byte first); 0 for a field that is not text.
struct Field {
  std::string_view name;
  std::size_t offset;
  std::size_t size;
  std::size_t capacity;
};

// The employee record, field by field in file order.
namespace rec {
inline constexpr Field kFirst{"first", 0, 21, 20};
inline constexpr Field kLast{"last", 21, 21, 20};
inline constexpr Field kSsnum{"ssnum", 42, 13, 12};
inline constexpr Field kDob{"dob", 55, 11, 10};
inline constexpr Field kPhone{"phone", 66, 16, 15};
inline constexpr Field kEmpnumber{"empnumber", 82, 6, 5};
inline constexpr Field kStreet{"street", 88, 31, 30};
inline constexpr Field kCity{"city", 119, 21, 20};
inline constexpr Field kState{"state", 140, 3, 2};
inline constexpr Field kZip{"zip", 143, 11, 10};
inline constexpr Field kRate{"rate", 154, 60, 0};  // 10 values of 6 bytes
inline constexpr Field kFlag{"flag", 214, 10, 0};  // byte z - 1 permits zone z when it is 1
inline constexpr Field kDead{"dead", 224, 1, 0};
inline constexpr Field kStatus{"status", 225, 1, 0};  // 0 clocked out, otherwise clocked in
inline constexpr Field kZone{"zone", 226, 1, 0};      // zone of the open clock-in
// The open clock-in time: hundredths first, then the hour (a punch pair has the reverse).
inline constexpr Field kTimeinLow{"timein hundredths", 227, 1, 0};
inline constexpr Field kTimeinHigh{"timein hour", 228, 1, 0};
inline constexpr Field kTimeout{"timeout", 229, 2, 0};
inline constexpr Field kBudget{"budget", 231, 60, 0};  // 10 values of 6 bytes
// Products in size_t: the table sizes are ints, the field sizes are byte counts.
inline constexpr Field kTime{"time", 291, std::size_t{kSlots} * kDays* kPunchPairSize, 0};
inline constexpr Field kTimezone{"timezone", 18591, std::size_t{kSlots} * kDays, 0};
inline constexpr Field kReserved{"reserved", 22251, 32, 0};

inline constexpr Field kLayout[] = {
    kFirst,      kLast,    kSsnum,  kDob,  kPhone,    kEmpnumber, kStreet, kCity,
    kState,      kZip,     kRate,   kFlag, kDead,     kStatus,    kZone,   kTimeinLow,
    kTimeinHigh, kTimeout, kBudget, kTime, kTimezone, kReserved,
};

// The bytes of one punch pair (an entry of `time`): a length byte of 4, then in and out times.
inline constexpr std::size_t kPairLength = 0;
inline constexpr std::size_t kPairInHour = 1;
inline constexpr std::size_t kPairInHundredths = 2;
inline constexpr std::size_t kPairOutHour = 3;
inline constexpr std::size_t kPairOutHundredths = 4;
inline constexpr std::uint8_t kPairLengthValue = 4;

consteval bool LayoutIsContiguous() {
  std::size_t end = 0;
  for (const Field& f : kLayout) {
    if (f.offset != end) return false;
    if (f.capacity != 0 && f.size != f.capacity + 1) return false;
    end += f.size;
  }
  return end == kRecordSize;
}
static_assert(LayoutIsContiguous(), "the record fields must tile the record exactly");
}  // namespace rec

// The name of zone z (1..10) in tcinit.dat: a text of capacity 20 at 21 * z.
Field ZoneNameField(int z);

// Offset in the record of the punch pair / pair zone of slot s (0..9) on day d (1..366).
std::size_t PunchPairOffset(int slot, int day);
std::size_t PairZoneOffset(int slot, int day);

// A pair-zone byte of 0 or 255 marks its slot as free.
bool PairZoneIsFree(std::uint8_t zone);

// A removed employee's record (a tombstone) stays in place with its names and punches until the
// file is compacted. Removal writes the number's length byte 0 first, so that from that byte on
// no lookup finds the record, and then the dead byte kDeadMark. A record whose number is empty
// counts as removed, so a removal cut short between the two bytes has removed the employee too.
inline constexpr std::uint8_t kDeadMark = 1;
bool IsRemoved(std::span<const std::uint8_t> record);

using Record = std::array<std::uint8_t, kRecordSize>;
using Tcbuf = std::array<std::uint8_t, kTcbufSize>;

// The data files' names in the data directory.
inline constexpr std::string_view kEmployeeFileName = "employee.dat";
inline constexpr std::string_view kZoneFileName = "tcinit.dat";

// The first slot of `day` (1..366) whose pair zone marks it free; nullopt when all ten are used.
std::optional<int> FirstFreeSlot(std::span<const std::uint8_t, kRecordSize> record, int day);

// A shift as a punch pair files it: clock-in and clock-out, each an hour and hundredths of it.
struct PunchPair {
  std::uint8_t in_hour = 0;
  std::uint8_t in_hundredths = 0;
  std::uint8_t out_hour = 0;
  std::uint8_t out_hundredths = 0;
};

// Writes `pair` (its length byte first) into slot s of day d, and `zone` into the slot's pair
// zone, which marks the slot used.
void WritePunchPair(std::span<std::uint8_t, kRecordSize> record, int slot, int day,
                    const PunchPair& pair, std::uint8_t zone);

// The open clock-in: bytes 225..228 (status, zone, then the time: hundredths, hour).
inline constexpr std::size_t kClockInOffset = rec::kStatus.offset;
inline constexpr std::size_t kClockInSize = 4;
static_assert(rec::kZone.offset == kClockInOffset + 1 &&
              rec::kTimeinLow.offset == kClockInOffset + 2 &&
              rec::kTimeinHigh.offset == kClockInOffset + 3);
inline constexpr std::uint8_t kStatusClockedIn = 1;  // the status byte of an open clock-in

struct ClockInFields {
  std::uint8_t zone = 0;
  std::uint8_t hour = 0;
  std::uint8_t hundredths = 0;
};

// Opens a clock-in: status kStatusClockedIn, its zone and time.
void WriteClockIn(std::span<std::uint8_t, kRecordSize> record, const ClockInFields& in);

// Clears the open clock-in: status, zone and time all 0.
void ClearClockIn(std::span<std::uint8_t, kRecordSize> record);

// The decoded employee. `empnumber` holds the five number bytes whatever the length byte says;
// `timein` and `timeout` are work fields (hour * 100 + hundredths) of the punch routines.
struct entry {
  std::string first;
  std::string last;
  std::string empnumber;
  std::array<std::uint8_t, kZoneCount> flag{};
  std::uint8_t status = 0;
  int timein = 0;
  int timeout = 0;
};

// The decoded zone names; zone[z - 1] is the name of zone z.
struct entry1 {
  std::array<std::string, kZoneCount> zone;
};

// Copies `endpos` bytes (a count) of buf from `startpos` into `string` as a zero-terminated
// text holds them: the text ends at the first zero byte, and bytes past buf's end are absent.
void setstring(std::span<const std::uint8_t> buf, std::string& string, std::size_t startpos,
               std::size_t endpos);

// The length byte of a text field, read as the capacity when it is larger (0 when absent).
std::size_t TextLength(std::span<const std::uint8_t> bytes, const Field& field);

// The value of a text field.
std::string DecodeText(std::span<const std::uint8_t> bytes, const Field& field);

// Stores `text` as the value of a text field: its length byte and first characters; the bytes
// after them stay as they were. False (and nothing changed) when the text exceeds the capacity.
bool EncodeText(std::span<std::uint8_t> bytes, const Field& field, std::string_view text);

// The byte at `offset`, 0 when the buffer is shorter.
std::uint8_t ByteAt(std::span<const std::uint8_t> bytes, std::size_t offset);

entry DecodeEntry(std::span<const std::uint8_t> buf);
entry1 DecodeZoneNames(std::span<const std::uint8_t> tcbuf);

// Copies the first bytes of a zone-name file into tcbuf; a shorter file leaves the rest of
// tcbuf as it was.
void FillTcbuf(std::span<const std::uint8_t> bytes, Tcbuf& tcbuf);

// Reads tcinit.dat (at most its first kTcbufSize bytes) into tcbuf. On failure tcbuf is left
// unchanged and the error is returned.
std::error_code ReadTcinit(const std::filesystem::path& path, Tcbuf& tcbuf);

// Why a path that is not a regular file cannot be opened as a data file: its kind.
enum class FileKindError { kDirectory = 1, kFifo, kDevice, kSocket, kOther };
std::error_code FileKindErrorCode(FileKindError kind);

// Opens an existing regular file (flags as for open(2), O_CLOEXEC added); anything else is
// refused with a FileKindError, and a FIFO without waiting for a writer. -1 with `ec` set on
// failure.
int OpenRegularFile(const std::filesystem::path& path, int flags, std::error_code& ec);

// Writes all of `bytes` at `offset` of the file, going on after short writes and EINTR; a
// write that takes no byte is an I/O error.
std::error_code PwriteFully(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes);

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

struct ByteRead {
  std::size_t bytes = 0;  // fewer than asked for means the file ends there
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

  int fd() const { return fd_; }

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
