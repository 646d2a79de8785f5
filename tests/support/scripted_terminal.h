// A backend for tests: keys come from a script, the model shown is kept as the last frame,
// and every tone, pause, suspension and key read is written to an event log, so that a test
// can check what the user saw and heard in what order without a terminal and without
// waiting. Its waiter is the toolkit's: pauses pass at once and are logged with the rest.
//
//   ScriptedTerminal term;
//   Toolkit toolkit(term, term.waiter());
//   term.PushKeys({kKeyDown, kKeyEnter});
//
// A read past the end of the script throws ScriptExhausted, so a test that expects fewer key
// reads than the code makes fails instead of hanging.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "installer/screen/backend.h"
#include "installer/screen/screen_model.h"
#include "tests/support/simulated_waiter.h"

namespace installer::screen {

class ScriptExhausted : public std::logic_error {
 public:
  ScriptExhausted() : std::logic_error("the key script has no more keys") {}
};

class ScriptedTerminal : public ScreenBackend {
 public:
  ScriptedTerminal();
  ScriptedTerminal(const ScriptedTerminal&) = delete;
  ScriptedTerminal& operator=(const ScriptedTerminal&) = delete;

  // Runs when its turn in the script comes at a key read, with the frame then shown;
  // the read then goes on with the next entry.
  using Action = std::function<void(const ScreenModel& shown)>;

  // The script.
  void PushKey(int code);
  void PushKeys(std::initializer_list<int> codes);
  // Each byte of `text` as a character key.
  void PushText(std::string_view text);
  void PushAction(Action action);
  std::size_t remaining() const { return script_.size(); }

  // The machine.
  void set_color_display(bool on) { color_display_ = on; }
  void set_size(TerminalSize size) { size_ = size; }
  // The toolkit's time and pauses: it stands still but for pauses and its Advance.
  waiting::SimulatedWaiter& waiter() { return waiter_; }

  // What happened.
  int presentations() const { return presentations_; }
  const ScreenModel& last_frame() const { return last_frame_; }
  int keys_read() const { return keys_read_; }
  bool suspended() const { return suspended_; }
  // "key 13", "tone 50", "stop tone", "pause 100", "suspend", "resume", in order.
  const std::vector<std::string>& events() const { return events_; }
  // The tone and pause events alone: what the speaker did.
  std::vector<std::string> sounds() const;
  void ClearEvents() { events_.clear(); }

  // ScreenBackend
  void Present(const ScreenModel& model) override;
  int ReadKey() override;
  void StartTone(int hz) override;
  void StopTone() override;
  bool IsColorDisplay() const override { return color_display_; }
  TerminalSize Size() const override { return size_; }
  void Suspend(const ScreenModel& model) override;
  void Resume(const ScreenModel& model) override;

 private:
  std::deque<std::variant<int, Action>> script_;
  bool color_display_ = true;
  TerminalSize size_{};
  int presentations_ = 0;
  ScreenModel last_frame_;
  int keys_read_ = 0;
  bool suspended_ = false;
  std::vector<std::string> events_;
  waiting::SimulatedWaiter waiter_;
};

}  // namespace installer::screen
