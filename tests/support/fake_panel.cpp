// Recording panel for tests; a status line outside 1..3 is a fault of the caller and throws.
#include "tests/support/fake_panel.h"

#include <stdexcept>

namespace ferrow {

FakePanel::FakePanel() {
  // The callback keeps `this`, so the panel must stay where it was built; that is why copying is
  // deleted.
  waiter_.OnSleep([this](std::chrono::milliseconds duration) {
    events_.push_back("pause " + std::to_string(duration.count()));
  });
}

void FakePanel::SetStatus(int line, std::string_view text) {
  if (line < 1 || line > kHoursLine) throw std::out_of_range("status line " + std::to_string(line));
  lines_[static_cast<std::size_t>(line - 1)] = std::string(text);
  events_.push_back(std::to_string(line) + ": " + std::string(text));
}

void FakePanel::ClearNumber() {
  number_.clear();
  events_.push_back("number cleared");
}

std::optional<int> FakePanel::ChooseZone(const ZoneChoice& choice) {
  choices_.push_back(choice);
  events_.push_back("chooser");
  // An empty queue gives the same answer as a queued nullopt, and the event is logged in both
  // cases.
  if (answers_.empty()) return std::nullopt;
  const std::optional<int> answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::optional<std::string> FakePanel::ReadPin(std::chrono::milliseconds timeout) {
  // The timeout is only recorded, never waited for.
  pin_timeouts_.push_back(timeout);
  events_.push_back("pin entry");
  if (pins_.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(pins_.front());
  pins_.pop_front();
  return answer;
}

void FakePanel::ShowHelp(std::string_view title, std::string_view text) {
  events_.push_back("help: " + std::string(title) + "|" + std::string(text));
}

}  // namespace ferrow
