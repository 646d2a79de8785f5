// The console front-end: the station for a terminal kiosk or a badge reader on a box without a
// desktop. It reads one employee number per line from its input and writes every status-line
// update to its output as one line, "N: text" (the line's number, a colon, a space, the new
// text; "2: " empties line 2). These lines are an interface that scripts and badge readers read,
// so their form never changes. The job-type chooser prints the employee's full name and the ten
// zones as "  3) Warehouse" ("N/A" where the zone cannot be chosen) and reads the zone number
// from the next input line; an empty line, the end of the input, or no answer within the
// chooser's timeout cancels. Any other answer that is not a zone the employee may choose cancels
// too, and is then taken as the next employee's number: badges and answers come in on the same
// input, and a badge scanned while the chooser waits must not be lost. Texts are code page 437
// in the station and UTF-8 on the console. After a clock-out a fourth line gives the employee's
// hours ("4: Today 7.50 h · Week 32.25 h"), and "4: " empties it with the other lines; "4: "
// lines come only then. An employee with a PIN is asked for it ("2: PIN:") and the station reads
// it from the next line, with the terminal's echo off when the input is one; an empty line, the
// end of the input or no answer within the chooser's timeout cancels.
#pragma once

#include <poll.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "common/waiter.h"
#include "ferrow/data/calendar.h"
#include "ferrow/journal/journal.h"
#include "ferrow/station/panel.h"
#include "ferrow/station/punch.h"

namespace ferrow {

// The longest input line kept; a longer one is cut here and the rest of it skipped up to its
// newline, so that a line without an end cannot eat the memory.
inline constexpr std::size_t kMaxLineBytes = 4096;

// Input lines read straight from a file descriptor (standard input), so that a line can be
// awaited with a time limit.
class LineReader {
 public:
  // poll(2), or a stand-in that tells how much time has passed.
  using Poll = std::function<int(pollfd* fds, nfds_t count, int timeout_ms)>;
  explicit LineReader(int fd, Poll poll = ::poll);

  enum class Status { kLine, kTimeout, kEnd };
  struct Result {
    Status status = Status::kEnd;
    std::string line;       // without its LF (or CR LF); at most kMaxLineBytes
    bool overlong = false;  // the line was longer and has been cut
  };

  // The next line; `timeout` 0 waits for ever. A last line without a newline is a line. Bytes
  // of a line not yet ended when the time runs out stay for the next call.
  Result Next(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

  int Fd() const { return fd_; }

 private:
  // Takes bytes from the buffer into the line; true once the line has ended.
  bool TakeBuffered();
  // Waits (when there is a deadline) and reads more; false at the end of the input.
  enum class Fill { kData, kTimeout, kEnd };
  Fill FillBuffer(std::optional<std::chrono::steady_clock::time_point> deadline);

  int fd_;
  Poll poll_;
  std::array<char, kMaxLineBytes> buffer_{};
  std::size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  std::string line_;       // the line read so far
  bool overlong_ = false;  // line_ was cut; the rest of the line is skipped
};

class ConsolePanel : public Panel {
 public:
  ConsolePanel(LineReader& in, std::ostream& out) : in_(in), out_(out) {}

  void SetStatus(int line, std::string_view text) override;
  std::string ReadNumber() override { return number_; }
  void ClearNumber() override { number_.clear(); }
  std::optional<int> ChooseZone(const ZoneChoice& choice) override;
  std::optional<std::string> ReadPin(std::chrono::milliseconds timeout) override;
  void ShowHelp(std::string_view title, std::string_view text) override;

  // Puts the next number into the number field: the chooser's answer kept as one, else the
  // next input line; false at the end of the input.
  bool NextNumber();

 private:
  void WriteLine(std::string_view utf8);

  LineReader& in_;
  std::ostream& out_;
  std::string number_;                      // code page 437
  std::optional<std::string> kept_number_;  // a chooser's answer that was no zone
  bool hours_shown_ = false;                // the hours line holds a text
};

struct ConsoleOptions {
  bool pauses = true;  // false: the station's pauses are skipped (--no-pauses)
  StationOptions station;
  // Names the station's journal file (see Station).
  std::string station_name = HostName();
};

// Runs the console station on the lines of `in_fd` until their end, pausing through `waiter`;
// returns the exit code (0).
int RunConsole(int in_fd, std::ostream& out, const Clock& clock, waiting::Waiter& waiter,
               const std::filesystem::path& data_dir, const ConsoleOptions& options);

}  // namespace ferrow
