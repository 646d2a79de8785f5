// The panel: everything the station's logic needs of its front-end. Three status lines, the
// number field, the modal job-type chooser, the PIN entry and the help box. The Qt window, the
// console front-end and the tests' FakePanel implement it. The station pauses with the last texts
// visible through a waiter (common/waiter.h) that the front-end gives it. Texts cross this
// interface as code page 437 bytes, as the data files hold them; a front-end decodes them for
// display.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ferrow/data/record_layout.h"

namespace ferrow {

inline constexpr int kStatusLines = 3;
// The line under the status lines that shows, after a clock-out, the employee's hours of the
// day and the week; a front-end without room for it leaves it out.
inline constexpr int kHoursLine = 4;

// Line 1 of a station waiting for the next employee.
inline constexpr std::string_view kWaitingForInput = "Waiting for Input";

// What the job-type chooser shows: the employee's full name and one text per zone, zone z at
// index z - 1. The texts are shown as given (the station has already put "N/A" where it wants
// it); a zone whose `selectable` is false must not be choosable.
// `timeout` is how long the chooser waits for a choice before it closes as a cancel; 0 waits
// for ever.
struct ZoneChoice {
  std::string full_name;
  std::array<std::string, kZoneCount> zones;
  std::array<bool, kZoneCount> selectable{};
  std::chrono::milliseconds timeout{0};
};

class Panel {
 public:
  virtual ~Panel() = default;

  // Replaces the whole text of status line 1, 2 or 3, or of the hours line; an empty text
  // clears it.
  virtual void SetStatus(int line, std::string_view text) = 0;

  // The text typed into the number field, and emptying it.
  virtual std::string ReadNumber() = 0;
  virtual void ClearNumber() = 0;

  // Asks for the job type, modally. Returns the chosen zone (1..10, always a selectable one),
  // or nullopt when the employee cancelled or made no choice within the choice's timeout.
  virtual std::optional<int> ChooseZone(const ZoneChoice& choice) = 0;

  // Asks for the employee's PIN, modally, while line 2 says "PIN:": what is typed is not shown
  // (masked, or no echo). Returns the text entered, or nullopt when the employee cancelled or
  // entered nothing within `timeout` (0 waits for ever).
  virtual std::optional<std::string> ReadPin(std::chrono::milliseconds timeout) = 0;

  // A message box with one OK button; returns when it is closed.
  virtual void ShowHelp(std::string_view title, std::string_view text) = 0;
};

// The lines of a station between punches: line 1 "Waiting for Input", lines 2 and 3 and the
// hours line empty. Every front-end shows them after each OK, whatever the lookup did.
inline void ShowWaiting(Panel& panel) {
  panel.SetStatus(1, kWaitingForInput);
  panel.SetStatus(2, "");
  panel.SetStatus(3, "");
  panel.SetStatus(kHoursLine, "");
}

}  // namespace ferrow
