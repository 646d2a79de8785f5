// A panel for tests: it records what the employee would see, in order, as one text per event,
// and answers from a script. Its waiter is the station's: pauses pass at once and are logged
// with the rest.
//
//   FakePanel panel;
//   Station station(panel, clock, panel.waiter(), dir);
//
// Events:
//   "1: Searching..."   status line 1 set (the line, a colon, a space, the text)
//   "pause 1500"        a pause of 1500 ms through the waiter (no real wait)
//   "number cleared"    the number field emptied
//   "chooser"           the job-type chooser shown (what it showed: choices())
//   "pin entry"         the PIN asked for (the PIN itself is never logged)
//   "help: TITLE|TEXT"  the help box shown
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ferrow/station/panel.h"
#include "tests/support/simulated_waiter.h"

namespace ferrow {

class FakePanel : public Panel {
 public:
  FakePanel();
  FakePanel(const FakePanel&) = delete;
  FakePanel& operator=(const FakePanel&) = delete;

  void SetStatus(int line, std::string_view text) override;
  std::string ReadNumber() override { return number_; }
  void ClearNumber() override;
  std::optional<int> ChooseZone(const ZoneChoice& choice) override;
  std::optional<std::string> ReadPin(std::chrono::milliseconds timeout) override;
  void ShowHelp(std::string_view title, std::string_view text) override;

  // Script: the number field's text, and the chooser's next answers in order (nullopt is a
  // cancel). A chooser with no answer left is cancelled.
  void TypeNumber(std::string text) { number_ = std::move(text); }
  void QueueChoice(std::optional<int> zone) { answers_.push_back(zone); }
  // The PIN entry's next answers in order (nullopt: Cancel or the timeout); with none left it
  // is cancelled.
  void QueuePin(std::optional<std::string> pin) { pins_.push_back(std::move(pin)); }
  // The timeouts the PIN entries were given.
  const std::vector<std::chrono::milliseconds>& pin_timeouts() const { return pin_timeouts_; }

  const std::vector<std::string>& events() const { return events_; }
  void ClearEvents() { events_.clear(); }
  // The current text of status line 1..3, or of the hours line.
  const std::string& status(int line) const {
    return lines_.at(static_cast<std::size_t>(line - 1));
  }
  const std::string& number() const { return number_; }
  const std::vector<ZoneChoice>& choices() const { return choices_; }
  // The station's pauses: what they last, and what happens meanwhile (its OnSleep).
  waiting::SimulatedWaiter& waiter() { return waiter_; }

 private:
  std::vector<std::string> events_;
  std::array<std::string, kHoursLine> lines_;  // the status lines and the hours line
  std::string number_;
  std::deque<std::optional<int>> answers_;
  std::deque<std::optional<std::string>> pins_;
  std::vector<std::chrono::milliseconds> pin_timeouts_;
  std::vector<ZoneChoice> choices_;
  waiting::SimulatedWaiter waiter_;
};

// A fake panel for stations racing on threads: showing that it clocks the employee in or out
// (between the lookup and the save) takes a real moment, so that the lookups and rewrites of
// different stations interleave.
class BusyPanel : public FakePanel {
 public:
  void SetStatus(int line, std::string_view text) override {
    FakePanel::SetStatus(line, text);
    if (line == 2 && (text == "Clocking IN" || text == "Clocking OUT"))
      std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
};

}  // namespace ferrow
