// The scripted test backend: a queue of keys and actions, a frame and an event log.
#include "tests/support/scripted_terminal.h"

#include <utility>

namespace installer::screen {

ScriptedTerminal::ScriptedTerminal() {
  // The captured pointer stays good because the class cannot be copied, and logging here puts
  // pauses in order among the keys and tones.
  waiter_.OnSleep([this](std::chrono::milliseconds duration) {
    events_.push_back("pause " + std::to_string(duration.count()));
  });
}

void ScriptedTerminal::PushKey(int code) { script_.emplace_back(code); }

void ScriptedTerminal::PushKeys(std::initializer_list<int> codes) {
  for (int code : codes) PushKey(code);
}

void ScriptedTerminal::PushText(std::string_view text) {
  // The cast keeps high bytes positive: 0xE9 becomes 233, where a signed char would give -23.
  for (char c : text) PushKey(static_cast<unsigned char>(c));
}

void ScriptedTerminal::PushAction(Action action) { script_.emplace_back(std::move(action)); }

std::vector<std::string> ScriptedTerminal::sounds() const {
  std::vector<std::string> out;
  for (const std::string& e : events_) {
    // "stop tone" does not begin with "tone", so it needs its own test.
    if (e.starts_with("tone") || e.starts_with("stop tone") || e.starts_with("pause")) {
      out.push_back(e);
    }
  }
  return out;
}

void ScriptedTerminal::Present(const ScreenModel& model) {
  ++presentations_;
  last_frame_ = model;
}

int ScriptedTerminal::ReadKey() {
  while (!script_.empty()) {
    // The entry leaves the queue before it runs, so an action may push further entries, which land
    // at the end.
    auto next = std::move(script_.front());
    script_.pop_front();
    if (auto* action = std::get_if<Action>(&next)) {
      (*action)(last_frame_);
      // Actions are neither counted nor logged; one at the script's end still runs before the
      // throw.
      continue;
    }
    const int code = std::get<int>(next);
    ++keys_read_;
    events_.push_back("key " + std::to_string(code));
    return code;
  }
  throw ScriptExhausted();
}

void ScriptedTerminal::StartTone(int hz) { events_.push_back("tone " + std::to_string(hz)); }

void ScriptedTerminal::StopTone() { events_.push_back("stop tone"); }

void ScriptedTerminal::Suspend(const ScreenModel& model) {
  // The model counts as a presentation here and again in Resume, so a suspend and resume pair adds
  // two.
  Present(model);
  suspended_ = true;
  events_.push_back("suspend");
}

void ScriptedTerminal::Resume(const ScreenModel& model) {
  suspended_ = false;
  events_.push_back("resume");
  Present(model);
}

}  // namespace installer::screen
