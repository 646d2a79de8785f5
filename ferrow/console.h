// The console front-end: the station for a terminal kiosk or a badge reader on a box without a
// desktop. It reads one employee number per line from its input and writes every status-line
// update to its output as one line, "N: text" (the line's number, a colon, a space, the new
// text; "2: " empties line 2). These lines are an interface that scripts and badge readers read,
// so their form never changes. The job-type chooser prints the employee's full name and the ten
// zones as "  3) Warehouse" ("N/A" where the zone cannot be chosen) and reads the zone number
// from the next input line; an empty line, a zone that cannot be chosen, or the end of the input
// cancels. Texts are code page 437 in the station and UTF-8 on the console.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "ferrow/calendar.h"
#include "ferrow/journal.h"
#include "ferrow/panel.h"

namespace ferrow {

class ConsolePanel : public Panel {
 public:
  // `sleep` waits the given milliseconds; it is not called at all when `pauses` is false.
  using Sleep = std::function<void(int ms)>;
  ConsolePanel(std::istream& in, std::ostream& out, bool pauses, Sleep sleep);

  void SetStatus(int line, std::string_view text) override;
  void Pause(int ms) override;
  std::string ReadNumber() override { return number_; }
  void ClearNumber() override { number_.clear(); }
  std::optional<int> ChooseZone(const ZoneChoice& choice) override;
  void ShowHelp(std::string_view title, std::string_view text) override;

  // Reads the next input line into the number field; false at the end of the input.
  bool NextNumber();

 private:
  std::optional<std::string> ReadLine();
  void WriteLine(std::string_view utf8);

  std::istream& in_;
  std::ostream& out_;
  bool pauses_;
  Sleep sleep_;
  std::string number_;  // code page 437
};

// Runs the console station until the end of its input; returns the exit code (0).
// `station_name` names its journal file (see Station).
int RunConsole(std::istream& in, std::ostream& out, const Clock& clock,
               const std::filesystem::path& data_dir, bool pauses,
               const std::string& station_name = HostName());

}  // namespace ferrow
