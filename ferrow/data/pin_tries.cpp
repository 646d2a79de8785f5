#include "ferrow/data/pin_tries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>

#include "ferrow/data/file_io.h"

namespace ferrow {
namespace {

constexpr char kSeparator = '\t';
constexpr mode_t kTriesFileMode = 0660;
constexpr std::string_view kTornEnd = "!\n";  // a try's seconds are digits only
// A line holds at most 15 bytes of number, a tab, 20 digits and its end: this tail holds
// thousands of tries, more than all stations together can type within the window.
constexpr std::uint64_t kTailBytes = std::uint64_t{256} * 1024;

// Holds an OFD lock of the whole file for as long as it lives.
class WholeFileLock {
 public:
  WholeFileLock(int fd, short type) : fd_(fd) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    int result = 0;
    while ((result = ::fcntl(fd_, F_OFD_SETLKW, &fl)) != 0 && errno == EINTR) {
    }
    if (result != 0) error_ = ErrnoError();
  }
  ~WholeFileLock() {
    if (error_) return;
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    ::fcntl(fd_, F_OFD_SETLK, &fl);  // closing the file releases it anyway
  }
  WholeFileLock(const WholeFileLock&) = delete;
  WholeFileLock& operator=(const WholeFileLock&) = delete;
  const std::error_code& Error() const { return error_; }

 private:
  int fd_;
  std::error_code error_;
};

std::uint64_t FileSize(int fd, std::error_code& ec) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = ErrnoError();
    return 0;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

// One line "NUMBER\tSECONDS"; nullopt for a line cut short or not of that form.
std::optional<PinTry> ParseLine(std::string_view line) {
  const std::size_t tab = line.find(kSeparator);
  if (tab == 0 || tab == std::string_view::npos || tab + 1 == line.size()) return std::nullopt;
  PinTry t{std::string(line.substr(0, tab)), 0};
  const char* first = line.data() + tab + 1;
  const char* last = line.data() + line.size();
  const auto [end, error] = std::from_chars(first, last, t.utc_seconds);
  if (error != std::errc() || end != last) return std::nullopt;
  return t;
}

// Opens the file for appending, creating it with its mode when there is none.
int OpenForAppend(const std::filesystem::path& file, std::error_code& ec) {
  const int created = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kTriesFileMode);
  if (created >= 0) {
    // The umask must not keep the other stations of the group out.
    if (::fchmod(created, kTriesFileMode) != 0) {
      ec = ErrnoError();
      ::close(created);
      return -1;
    }
    return created;
  }
  if (errno != EEXIST) {
    ec = ErrnoError();
    return -1;
  }
  return OpenRegularFile(file, O_RDWR, ec);
}

}  // namespace

std::int64_t UtcSecondsOf(const ClockReading& r) {
  const std::chrono::year_month_day ymd{std::chrono::year{r.year},
                                        std::chrono::month{static_cast<unsigned>(r.month)},
                                        std::chrono::day{static_cast<unsigned>(r.day)}};
  const std::int64_t days = std::chrono::sys_days{ymd}.time_since_epoch().count();
  return days * 86400 + std::int64_t{r.hour} * 3600 + std::int64_t{r.minute} * 60 + r.second -
         r.utc_offset_seconds;
}

std::optional<std::int64_t> LockedUntil(const std::vector<PinTry>& tries, std::string_view number,
                                        std::int64_t now) {
  std::vector<std::int64_t> times;
  for (const PinTry& t : tries) {
    if (t.number == number) times.push_back(t.utc_seconds);
  }
  std::sort(times.begin(), times.end());
  std::optional<std::int64_t> until;
  const auto allowed = static_cast<std::size_t>(kWrongPinsAllowed);
  for (std::size_t i = allowed - 1; i < times.size(); ++i) {
    if (times[i] - times[i + 1 - allowed] >= kWrongPinWindow.count()) continue;
    const std::int64_t end = times[i] + kPinLockout.count();
    if (end > now && (!until || end > *until)) until = end;
  }
  return until;
}

PinTries::PinTries(const std::filesystem::path& data_dir) : file_(data_dir / kPinTriesFileName) {}

std::vector<PinTry> PinTries::Recent(std::error_code& ec) const {
  ec.clear();
  const int raw = OpenRegularFile(file_, O_RDONLY, ec);
  if (raw < 0) {
    if (ec == std::errc::no_such_file_or_directory) ec.clear();
    return {};
  }
  const ScopedFd fd(raw);
  const WholeFileLock lock(fd.Get(), F_RDLCK);
  if (lock.Error()) {
    ec = lock.Error();
    return {};
  }
  const std::uint64_t size = FileSize(fd.Get(), ec);
  if (ec) return {};
  const std::uint64_t from = size > kTailBytes ? size - kTailBytes : 0;
  std::string tail(size - from, '\0');
  const ByteRead read =
      PreadFully(fd.Get(), from, {reinterpret_cast<std::uint8_t*>(tail.data()), tail.size()});
  if (read.error) {
    ec = read.error;
    return {};
  }
  tail.resize(read.bytes);
  std::string_view text(tail);
  // The tail may begin inside a line; and a last line without its end was cut short.
  if (from > 0) text.remove_prefix(std::min(text.size(), text.find('\n') + 1));
  std::vector<PinTry> tries;
  for (std::size_t end = 0; (end = text.find('\n')) != std::string_view::npos;
       text.remove_prefix(end + 1)) {
    if (std::optional<PinTry> t = ParseLine(text.substr(0, end))) tries.push_back(std::move(*t));
  }
  return tries;
}

std::error_code PinTries::Create() const {
  std::error_code ec;
  const int fd = OpenForAppend(file_, ec);
  if (fd >= 0) ::close(fd);
  return ec;
}

std::error_code PinTries::RecordWrong(std::string_view number, std::int64_t utc_seconds) const {
  if (number.empty() || number.find_first_of("\t\r\n") != std::string_view::npos)
    return std::make_error_code(std::errc::invalid_argument);
  std::error_code ec;
  const int raw = OpenForAppend(file_, ec);
  if (raw < 0) return ec;
  const ScopedFd fd(raw);
  const WholeFileLock lock(fd.Get(), F_WRLCK);
  if (lock.Error()) return lock.Error();
  const std::uint64_t size = FileSize(fd.Get(), ec);
  if (ec) return ec;
  std::string line;
  if (size > 0) {
    std::uint8_t last = 0;
    const ByteRead read = PreadFully(fd.Get(), size - 1, {&last, 1});
    if (read.error) return read.error;
    // A line a crash cut short is ended as no try, whatever its bytes would read as.
    if (read.bytes == 1 && last != '\n') line = std::string(kTornEnd);
  }
  line += std::string(number) + kSeparator + std::to_string(utc_seconds) + "\n";
  if (std::error_code write = PwriteFully(
          fd.Get(), size, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}))
    return write;
  if (::fsync(fd.Get()) != 0) return ErrnoError();
  return {};
}

}  // namespace ferrow
