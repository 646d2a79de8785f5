// The employee file over POSIX calls. Every
// read and write loops over short transfers and EINTR, so that a result short of the asked
// size means the end of the file (reads) or a real failure (writes).
#include "ferrow/data/employee_file.h"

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

// A time limit for a blocking lock wait. A blocked F_OFD_SETLKW ends only with the lock or a
// signal, so a timer sends this thread (and no other) a signal whose handler does nothing and
// lets the fcntl fail with EINTR: once when the time is up, and again every few milliseconds
// after it, in case one came just before the fcntl began to wait. The signal reaches the
// thread only inside Wait; what is left of it afterwards is taken back, so that it cannot cut
// short a later call of the thread's.
class LockWaitTimer {
 public:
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
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    itimerspec spec{};
    spec.it_value = ToTimespec(wait);
    spec.it_interval = ToTimespec(kRepeat);
    // A timer that cannot be set would never end the wait: the lock is then refused.
    if (::timer_settime(timer_, 0, &spec, nullptr) != 0) {
      ::timer_delete(timer_);
      return;
    }
    armed_ = true;
  }
  ~LockWaitTimer() {
    if (armed_) ::timer_delete(timer_);
    const timespec now{};
    while (::sigtimedwait(&only_, nullptr, &now) == Signal()) {
    }
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  LockWaitTimer(const LockWaitTimer&) = delete;
  LockWaitTimer& operator=(const LockWaitTimer&) = delete;

  explicit operator bool() const { return armed_; }
  bool Expired() const { return std::chrono::steady_clock::now() >= deadline_; }

  // fcntl(fd, F_OFD_SETLKW, lock) with the timer's signal let through.
  int Wait(int fd, struct flock& lock) {
    ::pthread_sigmask(SIG_UNBLOCK, &only_, nullptr);
    const int result = ::fcntl(fd, F_OFD_SETLKW, &lock);
    const int error = errno;
    ::pthread_sigmask(SIG_BLOCK, &only_, nullptr);
    errno = error;
    return result;
  }

 private:
  static constexpr std::chrono::milliseconds kRepeat{5};

  // A real-time signal above those the C library keeps for itself.
  static int Signal() { return SIGRTMIN + 4; }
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
  static timespec ToTimespec(std::chrono::milliseconds ms) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(ms);
    return {static_cast<time_t>(s.count()),
            static_cast<long>(std::chrono::nanoseconds(ms - s).count())};
  }

  std::chrono::steady_clock::time_point deadline_;
  sigset_t only_{};
  sigset_t saved_{};
  timer_t timer_{};
  bool armed_ = false;
};

}  // namespace

RangeLock::RangeLock(RangeLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), start_(other.start_), length_(other.length_) {}

RangeLock& RangeLock::operator=(RangeLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    start_ = other.start_;
    length_ = other.length_;
  }
  return *this;
}

RangeLock::~RangeLock() { Release(); }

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
  const int fd = OpenRegularFile(path, access == Access::kReadWrite ? O_RDWR : O_RDONLY, ec);
  if (fd < 0) return std::nullopt;
  return EmployeeFile(fd);
}

EmployeeFile::EmployeeFile(EmployeeFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), next_(other.next_), write_budget_(other.write_budget_) {}

EmployeeFile& EmployeeFile::operator=(EmployeeFile&& other) noexcept {
  if (this != &other) {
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
  if (r.status == ReadStatus::kRecord || r.status == ReadStatus::kPartial) ++next_;
  return r;
}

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
    c.error = ErrnoError();
    return c;
  }
  c.whole = static_cast<std::size_t>(st.st_size) / kRecordSize;
  c.tail_bytes = static_cast<std::size_t>(st.st_size) % kRecordSize;
  return c;
}

std::error_code EmployeeFile::RewriteRecord(std::size_t k,
                                            std::span<const std::uint8_t, kRecordSize> buf) {
  const RecordCount c = CountRecords();
  if (c.error) return c.error;
  if (k >= c.whole) return std::make_error_code(std::errc::invalid_argument);
  if (auto ec = Write(static_cast<std::uint64_t>(k) * kRecordSize, buf)) return ec;
  if (::fsync(fd_) != 0) return ErrnoError();
  return {};
}

std::error_code EmployeeFile::WriteRecordRanges(std::size_t k,
                                                std::span<const std::uint8_t, kRecordSize> record,
                                                std::span<const RecordRange> steps) {
  for (const RecordRange& r : steps) {
    if (r.offset > kRecordSize || r.size > kRecordSize - r.offset)
      return std::make_error_code(std::errc::invalid_argument);
  }
  const RecordCount c = CountRecords();
  if (c.error) return c.error;
  if (k >= c.whole) return std::make_error_code(std::errc::invalid_argument);
  const auto start = static_cast<std::uint64_t>(k) * kRecordSize;
  for (const RecordRange& r : steps) {
    if (auto ec = Write(start + r.offset, record.subspan(r.offset, r.size))) return ec;
    // The flush orders the steps on the disk too, not only in the page cache.
    if (::fsync(fd_) != 0) return ErrnoError();
  }
  return {};
}

std::error_code EmployeeFile::Write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!write_budget_) return PwriteFully(fd_, offset, bytes);
  const std::size_t allowed =
      static_cast<std::size_t>(std::min<std::uint64_t>(*write_budget_, bytes.size()));
  const std::error_code ec = PwriteFully(fd_, offset, bytes.first(allowed));
  *write_budget_ -= allowed;
  if (ec) return ec;
  return allowed < bytes.size() ? std::make_error_code(std::errc::no_space_on_device)
                                : std::error_code{};
}

std::error_code EmployeeFile::AppendRecord(std::span<const std::uint8_t, kRecordSize> buf) {
  const RecordCount c = CountRecords();
  if (c.error) return c.error;
  if (c.tail_bytes != 0) return std::make_error_code(std::errc::invalid_argument);
  const auto end = static_cast<std::uint64_t>(c.whole) * kRecordSize;
  std::error_code ec = Write(end, buf);
  if (!ec && ::fsync(fd_) != 0) ec = ErrnoError();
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
  if (auto ec = Write(base + rec::kEmpnumber.offset, {&empty_number, 1})) return ec;
  if (::fsync(fd_) != 0) return ErrnoError();
  if (auto ec = Write(base + rec::kDead.offset, {&dead, 1})) return ec;
  if (::fsync(fd_) != 0) return ErrnoError();
  return {};
}

bool EmployeeFile::IsAt(const std::filesystem::path& path, std::error_code& ec) const {
  struct stat open_file {};
  struct stat named {};
  if (::fstat(fd_, &open_file) != 0) {
    ec = ErrnoError();
    return false;
  }
  ec.clear();
  if (::stat(path.c_str(), &named) != 0) return false;  // gone: not this file any more
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

std::optional<RangeLock> EmployeeFile::LockRecord(std::size_t k, std::error_code& ec, LockWait wait,
                                                  LockKind kind) const {
  return Lock(static_cast<off_t>(k * kRecordSize), static_cast<off_t>(kRecordSize), ec, wait, kind);
}

namespace {

// The request for an open file description lock of bytes [start, start + length).
struct flock OfdLockRequest(off_t start, off_t length, LockKind kind) {
  struct flock fl {};
  fl.l_type = kind == LockKind::kExclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;  // required for open file description locks
  return fl;
}

}  // namespace

std::optional<RangeLock> EmployeeFile::LockFile(std::error_code& ec, LockWait wait,
                                                LockKind kind) const {
  return Lock(0, 0, ec, wait, kind);  // a length of 0 reaches past any end of the file
}

std::optional<RangeLock> EmployeeFile::Lock(off_t start, off_t length, std::error_code& ec,
                                            LockWait wait, LockKind kind) const {
  struct flock fl = OfdLockRequest(start, length, kind);
  const int cmd = wait == LockWait::kBlock ? F_OFD_SETLKW : F_OFD_SETLK;
  while (::fcntl(fd_, cmd, &fl) != 0) {
    if (errno == EINTR) continue;
    ec = ErrnoError();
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
  if (ec) return std::nullopt;
  return RangeLock(fd_, start, length);
}

std::error_code LockRangeWithin(int fd, off_t start, off_t length,
                                std::chrono::milliseconds max_wait, LockKind kind) {
  struct flock fl = OfdLockRequest(start, length, kind);
  int tried = 0;
  do {
    tried = ::fcntl(fd, F_OFD_SETLK, &fl);
  } while (tried != 0 && errno == EINTR);
  if (tried == 0) return {};
  if (errno != EAGAIN && errno != EACCES) return ErrnoError();  // not held elsewhere
  if (max_wait.count() <= 0) return std::make_error_code(std::errc::timed_out);
  // Wait in the kernel's queue for the lock (trying again and again would lose it, for good,
  // to a program that takes it back at once), woken by a timer aimed at this thread alone.
  LockWaitTimer timer(max_wait);
  if (!timer) return ErrnoError();
  while (timer.Wait(fd, fl) != 0) {
    if (errno != EINTR) return ErrnoError();
    if (timer.Expired()) return std::make_error_code(std::errc::timed_out);
  }
  return {};
}

}  // namespace ferrow
