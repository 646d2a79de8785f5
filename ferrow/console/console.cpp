// Input lines may end in CR LF (serial badge readers do); the CR is not part of the number.
// Input that is not code page 437 in UTF-8 is passed on as the bytes that were typed, which
// then match no employee number.
#include "ferrow/console/console.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ostream>
#include <utility>

#include "common/cp437.h"
#include "common/echo_off.h"
#include "ferrow/station/punch.h"

namespace ferrow {
namespace {

// --no-pauses: every pause is over at once.
class NoPauses final : public waiting::Waiter {
 public:
  explicit NoPauses(const waiting::Waiter& clock) : clock_(clock) {}
  TimePoint Now() const override { return clock_.Now(); }
  void SleepFor(std::chrono::milliseconds /*duration*/) override {}

 private:
  const waiting::Waiter& clock_;
};

std::string ToStation(const std::string& utf8) { return cp437::FromUtf8(utf8).value_or(utf8); }

// "  3) Warehouse": the zone number right-aligned in three columns.
std::string ZoneLine(int zone, std::string_view text) {
  std::string number = std::to_string(zone);
  std::string line(number.size() < 3 ? 3 - number.size() : 0, ' ');
  line += number;
  line += ") ";
  line += cp437::ToUtf8(text);
  return line;
}

// The answer without the blanks around it.
std::string_view Trimmed(std::string_view answer) {
  const std::size_t first = answer.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return answer.substr(first, answer.find_last_not_of(" \t") + 1 - first);
}

// The zone named by an answer, when it is a plain number from 1 to kZoneCount.
std::optional<int> ParseZone(std::string_view answer) {
  if (answer.empty() || answer.size() > 2) return std::nullopt;
  int zone = 0;
  for (char c : answer) {
    if (c < '0' || c > '9') return std::nullopt;
    zone = zone * 10 + (c - '0');
  }
  if (zone < 1 || zone > kZoneCount) return std::nullopt;
  return zone;
}

}  // namespace

LineReader::LineReader(int fd, Poll poll) : fd_(fd), poll_(std::move(poll)) {}

LineReader::Result LineReader::Next(std::chrono::milliseconds timeout) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeout.count() > 0) deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (TakeBuffered()) break;
    const Fill fill = FillBuffer(deadline);
    if (fill == Fill::kTimeout) return {Status::kTimeout, {}, false};
    if (fill == Fill::kEnd) {
      if (line_.empty() && !overlong_) return {Status::kEnd, {}, false};
      break;  // a last line without its newline
    }
  }
  Result r{Status::kLine, std::move(line_), overlong_};
  line_.clear();
  overlong_ = false;
  if (!r.overlong && !r.line.empty() && r.line.back() == '\r') r.line.pop_back();
  if (r.line.size() > kMaxLineBytes) {
    r.line.resize(kMaxLineBytes);
    r.overlong = true;
  }
  return r;
}

bool LineReader::TakeBuffered() {
  const char* begin = buffer_.data() + begin_;
  const char* end = buffer_.data() + end_;
  const char* newline = std::find(begin, end, '\n');
  const std::size_t room = kMaxLineBytes + 1 - line_.size();  // and a CR before the LF
  const auto length = static_cast<std::size_t>(newline - begin);
  if (length > room) overlong_ = true;
  line_.append(begin, std::min(length, room));
  begin_ = newline == end ? end_ : static_cast<std::size_t>(newline - buffer_.data()) + 1;
  return newline != end;
}

LineReader::Fill LineReader::FillBuffer(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  begin_ = end_ = 0;
  for (;;) {
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      pollfd fd{fd_, POLLIN, 0};
      const int ready = poll_(&fd, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return Fill::kTimeout;
    }
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) continue;  // a non-blocking descriptor: wait in poll
    if (n <= 0) return Fill::kEnd;           // the end, or an input that cannot be read
    end_ = static_cast<std::size_t>(n);
    return Fill::kData;
  }
}

void ConsolePanel::SetStatus(int line, std::string_view text) {
  if (line == kHoursLine) {
    // The hours line exists only while it says something: "4: " once, when it goes.
    if (text.empty() && !hours_shown_) return;
    hours_shown_ = !text.empty();
  }
  WriteLine(std::to_string(line) + ": " + cp437::ToUtf8(text));
}

std::optional<int> ConsolePanel::ChooseZone(const ZoneChoice& choice) {
  WriteLine(cp437::ToUtf8(choice.full_name));
  for (int z = 1; z <= kZoneCount; ++z)
    WriteLine(ZoneLine(z, choice.zones[static_cast<std::size_t>(z - 1)]));
  const LineReader::Result answer = in_.Next(choice.timeout);
  if (answer.status != LineReader::Status::kLine) return std::nullopt;
  const std::string_view trimmed = Trimmed(answer.line);
  const std::optional<int> zone = ParseZone(trimmed);
  if (zone && choice.selectable[static_cast<std::size_t>(*zone - 1)]) return zone;
  // Not a zone to choose: a cancel, and maybe a badge scanned meanwhile. An empty answer is
  // only the cancel.
  if (!trimmed.empty()) kept_number_ = ToStation(answer.line);
  return std::nullopt;
}

std::optional<std::string> ConsolePanel::ReadPin(std::chrono::milliseconds timeout) {
  const common::EchoOff echo_off(in_.Fd());  // nothing on a badge reader's line or a pipe
  const LineReader::Result answer = in_.Next(timeout);
  if (answer.status != LineReader::Status::kLine) return std::nullopt;
  const std::string_view pin = Trimmed(answer.line);
  if (pin.empty()) return std::nullopt;
  return std::string(pin);
}

void ConsolePanel::ShowHelp(std::string_view title, std::string_view text) {
  WriteLine(cp437::ToUtf8(title));
  WriteLine(cp437::ToUtf8(text));
}

bool ConsolePanel::NextNumber() {
  if (kept_number_) {
    number_ = std::move(*kept_number_);
    kept_number_.reset();
    return true;
  }
  const LineReader::Result line = in_.Next();
  if (line.status != LineReader::Status::kLine) return false;
  // A cut line is longer than any employee number, so it matches nothing.
  number_ = ToStation(line.line);
  return true;
}

void ConsolePanel::WriteLine(std::string_view utf8) {
  // Flushed line by line: a script or badge reader waits for each line as it happens.
  out_ << utf8 << '\n' << std::flush;
}

int RunConsole(int in_fd, std::ostream& out, const Clock& clock, waiting::Waiter& waiter,
               const std::filesystem::path& data_dir, const ConsoleOptions& options) {
  LineReader in(in_fd);
  ConsolePanel panel(in, out);
  NoPauses no_pauses(waiter);
  Station station(panel, clock, options.pauses ? waiter : no_pauses, data_dir, options.station_name,
                  options.station);
  panel.SetStatus(1, kWaitingForInput);
  while (panel.NextNumber()) {
    station.PunchTypedNumber();
    ShowWaiting(panel);
  }
  return 0;
}

}  // namespace ferrow
