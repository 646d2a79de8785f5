// Decoding of the record and zone-name bytes, and the employee file over POSIX calls. Every
// read and write loops over short transfers and EINTR, so that a result short of the asked
// size means the end of the file (reads) or a real failure (writes).
#include "ferrow/records.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace ferrow {
namespace {

// A zone name takes a length byte and 20 characters, which makes the stride one more than the
// capacity.
constexpr std::size_t kZoneFieldStride = 21;
constexpr std::size_t kZoneFieldCapacity = 20;

// Reads errno, so it has to run before any other call that could change it.
std::error_code LastError() { return {errno, std::generic_category()}; }

// Uses pread, which leaves the descriptor's own position alone, so reads at different offsets do
// not disturb each other. With 100 bytes left in the file and 22283 asked for, the first pass adds
// 100, the second gets 0 and ends the loop: 100 bytes and no error. On a failure, `bytes` still
// counts what arrived before it.
ByteRead PreadFully(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
  ByteRead r;
  while (r.bytes < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + r.bytes, out.size() - r.bytes,
                              static_cast<off_t>(offset + r.bytes));
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = LastError();
      return r;
    }
    if (n == 0) break;
    r.bytes += static_cast<std::size_t>(n);
  }
  return r;
}

// The error is tested before the byte count: a read that delivers 5000 bytes and then fails is
// kError, not kPartial, so a failing disk is not taken for a file that ends early.
RecordRead ToRecordRead(std::size_t k, const ByteRead& r) {
  RecordRead out{ReadStatus::kRecord, k, r.bytes, r.error};
  if (r.error) {
    out.status = ReadStatus::kError;
  } else if (r.bytes == 0) {
    out.status = ReadStatus::kEnd;
  } else if (r.bytes < kRecordSize) {
    out.status = ReadStatus::kPartial;
  }
  return out;
}

// Lets a refused file kind travel in a std::error_code next to errno values. A value outside the
// enum gets the same general message as kOther.
class FileKindCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "file kind"; }
  std::string message(int value) const override {
    switch (static_cast<FileKindError>(value)) {
      case FileKindError::kDirectory:
        return "it is a directory, not a data file";
      case FileKindError::kFifo:
        return "it is a FIFO (named pipe), not a data file";
      case FileKindError::kDevice:
        return "it is a device, not a data file";
      case FileKindError::kSocket:
        return "it is a socket, not a data file";
      case FileKindError::kOther:
        break;
    }
    return "it is not a regular file";
  }
};

// Meant for modes already found not to be regular. A directory gets this far only when opened
// read-only, because open itself refuses O_RDWR on one with EISDIR.
std::error_code KindError(mode_t mode) {
  if (S_ISDIR(mode)) return FileKindErrorCode(FileKindError::kDirectory);
  if (S_ISFIFO(mode)) return FileKindErrorCode(FileKindError::kFifo);
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKindErrorCode(FileKindError::kDevice);
  if (S_ISSOCK(mode)) return FileKindErrorCode(FileKindError::kSocket);
  return FileKindErrorCode(FileKindError::kOther);
}

// A time limit for a blocking lock wait. A blocked F_OFD_SETLKW ends only with the lock or a
// signal, so a timer sends this thread (and no other) a signal whose handler does nothing and
// lets the fcntl fail with EINTR: once when the time is up, and again every few milliseconds
// after it, in case one came just before the fcntl began to wait. The signal reaches the
// thread only inside Wait; what is left of it afterwards is taken back, so that it cannot cut
// short a later call of the thread's.
class LockWaitTimer {
 public:
  // The signal is blocked before the timer exists, so an early expiry stays pending until Wait
  // lets it in. The mask and the timer's target both belong to the constructing thread, so Wait
  // and the destructor must run on that thread too.
  explicit LockWaitTimer(std::chrono::milliseconds wait)
      : deadline_(std::chrono::steady_clock::now() + wait) {
    InstallHandler();
    sigemptyset(&only_);
    sigaddset(&only_, Signal());
    ::pthread_sigmask(SIG_BLOCK, &only_, &saved_);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = Signal();
    event._sigev_un._tid = static_cast<pid_t>(::gettid());
    // On failure armed_ stays false and errno is left for the caller to read; the destructor still
    // restores the mask.
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    armed_ = true;
    itimerspec spec{};
    // A zero it_value would disarm the timer instead of firing at once, so `wait` has to be
    // positive; LockRangeWithin returns before this point for a wait of 0 or less.
    spec.it_value = ToTimespec(wait);
    spec.it_interval = ToTimespec(kRepeat);
    ::timer_settime(timer_, 0, &spec, nullptr);
  }
  ~LockWaitTimer() {
    // The order matters: deleting the timer first stops new signals, the loop then drains pending
    // ones, and only then does the old mask come back.
    if (armed_) ::timer_delete(timer_);
    // A zero timeout makes sigtimedwait a poll: it returns the signal's number while one is
    // pending and -1 once there is none.
    const timespec now{};
    while (::sigtimedwait(&only_, nullptr, &now) == Signal()) {
    }
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  LockWaitTimer(const LockWaitTimer&) = delete;
  LockWaitTimer& operator=(const LockWaitTimer&) = delete;

  explicit operator bool() const { return armed_; }
  // The deadline is taken before the timer is started, so the timer's first signal does not come
  // ahead of it. An EINTR with this still false therefore stems from some other signal.
  bool Expired() const { return std::chrono::steady_clock::now() >= deadline_; }

  // fcntl(fd, F_OFD_SETLKW, lock) with the timer's signal let through.
  int Wait(int fd, struct flock& lock) {
    ::pthread_sigmask(SIG_UNBLOCK, &only_, nullptr);
    const int result = ::fcntl(fd, F_OFD_SETLKW, &lock);
    // The caller tells a timeout from a real failure by errno, so fcntl's value is kept across the
    // mask change.
    const int error = errno;
    ::pthread_sigmask(SIG_BLOCK, &only_, nullptr);
    errno = error;
    return result;
  }

 private:
  // Must not be zero, since a zero interval makes the timer fire just once. It also bounds roughly
  // how far a wait can overrun when the first signal comes too soon.
  static constexpr std::chrono::milliseconds kRepeat{5};

  // A real-time signal above those the C library keeps for itself.
  static int Signal() { return SIGRTMIN + 4; }
  // Signal actions are shared by the whole process, so one installation serves all threads and
  // stays in place. The empty handler is needed: by default a real-time signal ends the process,
  // and an ignored one would not interrupt fcntl.
  static void InstallHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
      struct sigaction action {};
      action.sa_handler = [](int) {};
      sigemptyset(&action.sa_mask);
      action.sa_flags = 0;  // no SA_RESTART: the wait must end
      ::sigaction(Signal(), &action, nullptr);
    });
  }
  // Splits off whole seconds because tv_nsec must stay below one billion: 2500 ms becomes 2 s and
  // 500000000 ns.
  static timespec ToTimespec(std::chrono::milliseconds ms) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(ms);
    return {static_cast<time_t>(s.count()),
            static_cast<long>(std::chrono::nanoseconds(ms - s).count())};
  }

  std::chrono::steady_clock::time_point deadline_;
  sigset_t only_{};
  // The thread's mask from before construction, put back by the destructor, so a caller that had
  // the signal blocked keeps it blocked.
  sigset_t saved_{};
  timer_t timer_{};
  bool armed_ = false;
};

}  // namespace

std::error_code FileKindErrorCode(FileKindError kind) {
  // Error categories compare by address, so all codes of this kind must refer to this one object.
  static const FileKindCategory category;
  return {static_cast<int>(kind), category};
}

// On success the caller owns the descriptor and has to close it.
int OpenRegularFile(const std::filesystem::path& path, int flags, std::error_code& ec) {
  // O_NONBLOCK so that opening a FIFO does not wait for a writer; a regular file ignores it.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    ec = LastError();
    return -1;
  }
  // The kind is taken from the open descriptor, not from the path, so it describes the very file
  // that is returned even if the path is renamed meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ec = S_ISREG(st.st_mode) ? LastError() : KindError(st.st_mode);
    ::close(fd);
    return -1;
  }
  ec.clear();
  return fd;
}

// Empty input succeeds without a system call. After an error, some leading bytes may already be in
// the file, and their number is not reported.
std::error_code PwriteFully(int fd, std::uint64_t offset, std::span<const std::uint8_t> in) {
  std::size_t done = 0;
  while (done < in.size()) {
    const ssize_t n =
        ::pwrite(fd, in.data() + done, in.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    // Without this, a write that takes nothing would loop for ever.
    if (n == 0) return std::make_error_code(std::errc::io_error);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Zone 3 has its length byte at 63 and its characters at 64..83; the bytes before 21 belong to no
// zone.
Field ZoneNameField(int z) {
  return {"zone name", kZoneFieldStride * static_cast<std::size_t>(z), kZoneFieldStride,
          kZoneFieldCapacity};
}

// The table runs slot by slot, with 366 pairs (1830 bytes) in each. Slot 2, day 10 is at 291 +
// 3660 + 45 = 3996. Nothing here checks the arguments: day 0 would land on day 366 of the slot
// before.
std::size_t PunchPairOffset(int slot, int day) {
  return rec::kTime.offset + static_cast<std::size_t>(slot) * kDays * kPunchPairSize +
         static_cast<std::size_t>(day - 1) * kPunchPairSize;
}

// Same slot-then-day order as the punch table, one byte per entry: slot 2, day 10 is at 18591 +
// 732 + 9 = 19332.
std::size_t PairZoneOffset(int slot, int day) {
  return rec::kTimezone.offset + static_cast<std::size_t>(slot) * kDays +
         static_cast<std::size_t>(day - 1);
}

bool PairZoneIsFree(std::uint8_t zone) { return zone == 0 || zone == 255; }

// Only the zone byte decides; punch times left in a free slot are ignored. Gaps are filled first:
// zone bytes 3, 0, 5 for slots 0, 1, 2 give slot 1.
std::optional<int> FirstFreeSlot(std::span<const std::uint8_t, kRecordSize> record, int day) {
  for (int s = 0; s < kSlots; ++s) {
    if (PairZoneIsFree(record[PairZoneOffset(s, day)])) return s;
  }
  return std::nullopt;
}

// Changes the record in memory only, and overwrites the slot without asking whether it is free. A
// `zone` of 0 or 255 would leave the slot reading as free, so the next FirstFreeSlot could hand it
// out again.
void WritePunchPair(std::span<std::uint8_t, kRecordSize> record, int slot, int day,
                    const PunchPair& pair, std::uint8_t zone) {
  std::uint8_t* bytes = record.data() + PunchPairOffset(slot, day);
  bytes[rec::kPairLength] = rec::kPairLengthValue;
  bytes[rec::kPairInHour] = pair.in_hour;
  bytes[rec::kPairInHundredths] = pair.in_hundredths;
  bytes[rec::kPairOutHour] = pair.out_hour;
  bytes[rec::kPairOutHundredths] = pair.out_hundredths;
  record[PairZoneOffset(slot, day)] = zone;
}

// Half past seven in zone 3 (hour 7, hundredths 50) gives bytes 225..228 the values 1, 3, 50, 7.
void WriteClockIn(std::span<std::uint8_t, kRecordSize> record, const ClockInFields& in) {
  record[rec::kStatus.offset] = kStatusClockedIn;
  record[rec::kZone.offset] = in.zone;
  record[rec::kTimeinLow.offset] = in.hundredths;
  record[rec::kTimeinHigh.offset] = in.hour;
}

void ClearClockIn(std::span<std::uint8_t, kRecordSize> record) {
  std::fill_n(record.begin() + kClockInOffset, kClockInSize, std::uint8_t{0});
}

// Looks at the number's length byte, not at the dead byte. A buffer of 82 bytes or fewer reads 0
// there and so counts as removed.
bool IsRemoved(std::span<const std::uint8_t> record) {
  return ByteAt(record, rec::kEmpnumber.offset) == 0;
}

void setstring(std::span<const std::uint8_t> buf, std::string& string, std::size_t startpos,
               std::size_t endpos) {
  string.clear();
  // Also keeps the subtraction below from wrapping. With 10 bytes, a start of 8 and a count of 20,
  // two bytes are looked at.
  if (startpos >= buf.size()) return;
  const auto bytes = buf.subspan(startpos, std::min(endpos, buf.size() - startpos));
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  string.assign(bytes.begin(), end);
}

std::uint8_t ByteAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return offset < bytes.size() ? bytes[offset] : std::uint8_t{0};
}

// A length byte of 200 in a field of capacity 20 gives 20.
std::size_t TextLength(std::span<const std::uint8_t> bytes, const Field& field) {
  return std::min<std::size_t>(ByteAt(bytes, field.offset), field.capacity);
}

// A zero byte inside the counted length still ends the text: length 5 with a zero as the third
// character yields two characters.
std::string DecodeText(std::span<const std::uint8_t> bytes, const Field& field) {
  std::string text;
  setstring(bytes, text, field.offset + 1, TextLength(bytes, field));
  return text;
}

bool EncodeText(std::span<std::uint8_t> bytes, const Field& field, std::string_view text) {
  // The whole field has to fit in the buffer, not just the text, and both tests come before the
  // first write.
  if (text.size() > field.capacity || field.offset + field.size > bytes.size()) return false;
  // Storing "Al" over "Maria" leaves 2, A, l, r, i, a: the old letters stay but lie beyond the new
  // length, so DecodeText returns "Al".
  bytes[field.offset] = static_cast<std::uint8_t>(text.size());
  std::memcpy(bytes.data() + field.offset + 1, text.data(), text.size());
  return true;
}

entry DecodeEntry(std::span<const std::uint8_t> buf) {
  entry e;
  e.first = DecodeText(buf, rec::kFirst);
  e.last = DecodeText(buf, rec::kLast);
  // Bypasses the length byte, so the digits of a removed employee still come out here; use
  // IsRemoved to tell such a record apart. `timein` and `timeout` are not filled from the record
  // and stay 0.
  setstring(buf, e.empnumber, rec::kEmpnumber.offset + 1, rec::kEmpnumber.capacity);
  for (std::size_t i = 0; i < e.flag.size(); ++i) e.flag[i] = ByteAt(buf, rec::kFlag.offset + i);
  e.status = ByteAt(buf, rec::kStatus.offset);
  return e;
}

entry1 DecodeZoneNames(std::span<const std::uint8_t> tcbuf) {
  entry1 names;
  for (int z = 1; z <= kZoneCount; ++z) names.zone[z - 1] = DecodeText(tcbuf, ZoneNameField(z));
  return names;
}

void FillTcbuf(std::span<const std::uint8_t> bytes, Tcbuf& tcbuf) {
  std::copy_n(bytes.begin(), std::min(bytes.size(), tcbuf.size()), tcbuf.begin());
}

std::error_code ReadTcinit(const std::filesystem::path& path, Tcbuf& tcbuf) {
  std::error_code ec;
  const int fd = OpenRegularFile(path, O_RDONLY, ec);
  if (fd < 0) return ec;
  // Reading into a separate buffer keeps the caller's bytes intact if the read fails halfway.
  Tcbuf read{};
  const ByteRead r = PreadFully(fd, 0, read);
  ::close(fd);
  if (r.error) return r.error;
  // Passes on just the bytes that were read; handing over the whole buffer would overwrite the
  // caller's tail with zeros when the file is short.
  FillTcbuf(std::span(read).first(r.bytes), tcbuf);
  return {};
}

// An fd_ of -1 means that nothing is held, so the moved-from guard does not unlock the range on
// destruction.
RangeLock::RangeLock(RangeLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), start_(other.start_), length_(other.length_) {}

RangeLock& RangeLock::operator=(RangeLock&& other) noexcept {
  // Without this test, a self-move would release the lock and leave the guard empty.
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    start_ = other.start_;
    length_ = other.length_;
  }
  return *this;
}

RangeLock::~RangeLock() { Release(); }

// The kernel ties the lock to the open file, not to this guard: if two guards of one EmployeeFile
// overlap, releasing either unlocks the shared bytes for both. A second call does nothing.
void RangeLock::Release() {
  if (fd_ < 0) return;
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start_;
  fl.l_len = length_;
  ::fcntl(fd_, F_OFD_SETLK, &fl);  // cannot fail on a valid lock; closing releases it anyway
  fd_ = -1;
}

std::optional<EmployeeFile> EmployeeFile::Open(const std::filesystem::path& path, Access access,
                                               std::error_code& ec) {
  // The access also limits locking: an exclusive lock needs a descriptor open for writing, so on a
  // kReadOnly file the default lock kind fails with EBADF.
  const int fd = OpenRegularFile(path, access == Access::kReadWrite ? O_RDWR : O_RDONLY, ec);
  if (fd < 0) return std::nullopt;
  return EmployeeFile(fd);
}

// The descriptor number does not change, so a RangeLock taken before the move still works as long
// as the new owner lives.
EmployeeFile::EmployeeFile(EmployeeFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), next_(other.next_), write_budget_(other.write_budget_) {}

EmployeeFile& EmployeeFile::operator=(EmployeeFile&& other) noexcept {
  if (this != &other) {
    // Guards taken on the old file must be gone by now: they keep the number, which the system may
    // give to another file after the close.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    next_ = other.next_;
    write_budget_ = other.write_budget_;
  }
  return *this;
}

EmployeeFile::~EmployeeFile() {
  if (fd_ >= 0) ::close(fd_);
}

RecordRead EmployeeFile::ReadNext(std::span<std::uint8_t, kRecordSize> buf) {
  const RecordRead r = ReadRecord(next_, buf);
  // The end and errors do not advance, so a later call tries the same record again and sees one
  // appended since. A partial record is stepped over: for a file of 22383 bytes the results are
  // kRecord, kPartial with 100 bytes, then kEnd.
  if (r.status == ReadStatus::kRecord || r.status == ReadStatus::kPartial) ++next_;
  return r;
}

// Record 3 starts at byte 66849. After a short read, the rest of buf keeps its earlier contents,
// so check the status before using it.
RecordRead EmployeeFile::ReadRecord(std::size_t k, std::span<std::uint8_t, kRecordSize> buf) const {
  return ToRecordRead(k, PreadFully(fd_, static_cast<std::uint64_t>(k) * kRecordSize, buf));
}

ByteRead EmployeeFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  return PreadFully(fd_, offset, out);
}

RecordCount EmployeeFile::CountRecords() const {
  RecordCount c;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    c.error = LastError();
    return c;
  }
  // The size is asked for afresh on each call, as other programs may have appended. 44666 bytes
  // make 2 whole records and a tail of 100.
  c.whole = static_cast<std::size_t>(st.st_size) / kRecordSize;
  c.tail_bytes = static_cast<std::size_t>(st.st_size) % kRecordSize;
  return c;
}

std::error_code EmployeeFile::RewriteRecord(std::size_t k,
                                            std::span<const std::uint8_t, kRecordSize> buf) {
  const RecordCount c = CountRecords();
  if (c.error) return c.error;
  // A pwrite beyond the end would lengthen the file, and k == whole would hit the partial tail;
  // both are refused here.
  if (k >= c.whole) return std::make_error_code(std::errc::invalid_argument);
  if (auto ec = Write(static_cast<std::uint64_t>(k) * kRecordSize, buf)) return ec;
  // An error from here or from the write does not mean the old record is intact: some or all of
  // the new bytes may be in the file.
  if (::fsync(fd_) != 0) return LastError();
  return {};
}

std::error_code EmployeeFile::WriteRecordRanges(std::size_t k,
                                                std::span<const std::uint8_t, kRecordSize> record,
                                                std::span<const RecordRange> steps) {
  // All ranges are checked before the first write, so a bad one late in the list cannot leave the
  // record half changed.
  for (const RecordRange& r : steps) {
    // Written as a subtraction because offset + size could wrap. Offset 22280 with size 4 is
    // refused, as only 3 bytes remain.
    if (r.offset > kRecordSize || r.size > kRecordSize - r.offset)
      return std::make_error_code(std::errc::invalid_argument);
  }
  const RecordCount c = CountRecords();
  if (c.error) return c.error;
  if (k >= c.whole) return std::make_error_code(std::errc::invalid_argument);
  const auto start = static_cast<std::uint64_t>(k) * kRecordSize;
  for (const RecordRange& r : steps) {
    // With a punch pair as one step and its zone byte as a later one, a stop between them leaves a
    // free slot still free.
    if (auto ec = Write(start + r.offset, record.subspan(r.offset, r.size))) return ec;
    // The flush orders the steps on the disk too, not only in the page cache.
    if (::fsync(fd_) != 0) return LastError();
  }
  return {};
}

std::error_code EmployeeFile::Write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!write_budget_) return PwriteFully(fd_, offset, bytes);
  // With 100 bytes left and 250 to write, the first 100 reach the file, the budget drops to 0 and
  // the result is ENOSPC. A write of exactly 100 succeeds, and the next non-empty one fails
  // without writing.
  const std::size_t allowed =
      static_cast<std::size_t>(std::min<std::uint64_t>(*write_budget_, bytes.size()));
  const std::error_code ec = PwriteFully(fd_, offset, bytes.first(allowed));
  *write_budget_ -= allowed;
  // A real write error takes precedence over the injected one.
  if (ec) return ec;
  return allowed < bytes.size() ? std::make_error_code(std::errc::no_space_on_device)
                                : std::error_code{};
}

std::error_code EmployeeFile::AppendRecord(std::span<const std::uint8_t, kRecordSize> buf) {
  const RecordCount c = CountRecords();
  if (c.error) return c.error;
  // Appending after a partial tail would put the new record off the 22283-byte grid that
  // ReadRecord relies on.
  if (c.tail_bytes != 0) return std::make_error_code(std::errc::invalid_argument);
  // Counting and writing are separate steps, so without the whole-file lock two appenders could
  // find the same end and overwrite each other.
  const auto end = static_cast<std::uint64_t>(c.whole) * kRecordSize;
  std::error_code ec = Write(end, buf);
  if (!ec && ::fsync(fd_) != 0) ec = LastError();
  // A failed flush is undone as well. The cut does not go through Write, so an exhausted write
  // budget does not stop it; its own result is dropped in favour of the first error.
  if (ec) (void)::ftruncate(fd_, static_cast<off_t>(end));  // leave no partial record behind
  return ec;
}

std::error_code EmployeeFile::MarkRemoved(std::size_t k) {
  const RecordCount c = CountRecords();
  if (c.error) return c.error;
  if (k >= c.whole) return std::make_error_code(std::errc::invalid_argument);
  const auto base = static_cast<std::uint64_t>(k) * kRecordSize;
  // Each byte is flushed before the next is written, so that the disk never holds a dead mark
  // on a record that a lookup can still find.
  const std::uint8_t empty_number = 0;
  const std::uint8_t dead = kDeadMark;
  // For record 2 the base is 44566, so this byte is at 44648 and the dead byte at 44790. If a
  // later step fails, the error is returned although IsRemoved already holds for the record.
  if (auto ec = Write(base + rec::kEmpnumber.offset, {&empty_number, 1})) return ec;
  if (::fsync(fd_) != 0) return LastError();
  if (auto ec = Write(base + rec::kDead.offset, {&dead, 1})) return ec;
  if (::fsync(fd_) != 0) return LastError();
  return {};
}

bool EmployeeFile::IsAt(const std::filesystem::path& path, std::error_code& ec) const {
  struct stat open_file {};
  struct stat named {};
  if (::fstat(fd_, &open_file) != 0) {
    ec = LastError();
    return false;
  }
  ec.clear();
  // Returns false with `ec` clear, so callers can tell a replaced or missing path from a failed
  // fstat, which sets `ec`.
  if (::stat(path.c_str(), &named) != 0) return false;  // gone: not this file any more
  // Inode numbers are unique only within a device, hence both tests. While fd_ is open its inode
  // cannot be reused, so a match really is the same file.
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

std::optional<RangeLock> EmployeeFile::LockRecord(std::size_t k, std::error_code& ec, LockWait wait,
                                                  LockKind kind) const {
  // k is not checked against the file's length, as fcntl accepts ranges beyond the end.
  return Lock(static_cast<off_t>(k * kRecordSize), static_cast<off_t>(kRecordSize), ec, wait, kind);
}

std::optional<RangeLock> EmployeeFile::LockFile(std::error_code& ec, LockWait wait,
                                                LockKind kind) const {
  return Lock(0, 0, ec, wait, kind);  // a length of 0 reaches past any end of the file
}

// These locks are advisory and bind only programs that lock too. Two EmployeeFile objects opened
// separately exclude each other even within one process, while locks taken through the same object
// do not conflict.
std::optional<RangeLock> EmployeeFile::Lock(off_t start, off_t length, std::error_code& ec,
                                            LockWait wait, LockKind kind) const {
  struct flock fl {};
  fl.l_type = kind == LockKind::kExclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;  // required for open file description locks
  const int cmd = wait == LockWait::kBlock ? F_OFD_SETLKW : F_OFD_SETLK;
  // A signal does not end a blocking wait; the call is simply repeated. With kTry, a range held
  // elsewhere comes back as EAGAIN or EACCES, not as the timed_out of the Within variants.
  while (::fcntl(fd_, cmd, &fl) != 0) {
    if (errno == EINTR) continue;
    ec = LastError();
    return std::nullopt;
  }
  ec.clear();
  return RangeLock(fd_, start, length);
}

std::optional<RangeLock> EmployeeFile::LockRecordWithin(std::size_t k,
                                                        std::chrono::milliseconds max_wait,
                                                        std::error_code& ec, LockKind kind) const {
  return LockWithin(static_cast<off_t>(k * kRecordSize), static_cast<off_t>(kRecordSize), max_wait,
                    ec, kind);
}

std::optional<RangeLock> EmployeeFile::LockFileWithin(std::chrono::milliseconds max_wait,
                                                      std::error_code& ec, LockKind kind) const {
  return LockWithin(0, 0, max_wait, ec, kind);
}

std::optional<RangeLock> EmployeeFile::LockWithin(off_t start, off_t length,
                                                  std::chrono::milliseconds max_wait,
                                                  std::error_code& ec, LockKind kind) const {
  ec = LockRangeWithin(fd_, start, length, max_wait, kind);
  // The guard is built only once the lock is held, because its destructor unlocks the range.
  if (ec) return std::nullopt;
  return RangeLock(fd_, start, length);
}

std::error_code LockRangeWithin(int fd, off_t start, off_t length,
                                std::chrono::milliseconds max_wait, LockKind kind) {
  struct flock fl {};
  fl.l_type = kind == LockKind::kExclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;  // required for open file description locks
  int tried = 0;
  do {
    // Tries without waiting first, so a free range costs no timer and no change of the signal
    // mask.
    tried = ::fcntl(fd, F_OFD_SETLK, &fl);
  } while (tried != 0 && errno == EINTR);
  if (tried == 0) return {};
  // POSIX allows either code for a conflicting lock; anything else is a failure that waiting would
  // not cure.
  if (errno != EAGAIN && errno != EACCES) return LastError();  // not held elsewhere
  if (max_wait.count() <= 0) return std::make_error_code(std::errc::timed_out);
  // Wait in the kernel's queue for the lock (trying again and again would lose it, for good,
  // to a program that takes it back at once), woken by a timer aimed at this thread alone.
  LockWaitTimer timer(max_wait);
  if (!timer) return LastError();
  while (timer.Wait(fd, fl) != 0) {
    // The returned code is built before `timer` is destroyed, so the destructor's own calls cannot
    // alter the errno reported.
    if (errno != EINTR) return LastError();
    // With a limit of 200 ms, an unrelated signal at 80 ms also gives EINTR, but the deadline has
    // not passed and the wait resumes; the timer's signal at 200 ms ends it.
    if (timer.Expired()) return std::make_error_code(std::errc::timed_out);
  }
  return {};
}

}  // namespace ferrow
