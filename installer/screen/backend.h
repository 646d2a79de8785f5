// What the toolkit needs from the machine it runs on: a backend that shows the screen model,
// reads keys and sounds tones (the ncurses terminal, or the scripted terminal of the tests),
// and a waiter for timed pauses (common/waiter.h). Both are interfaces so that everything
// drawn and typed can be tested without a terminal and without waiting.
#pragma once

#include "installer/screen/screen_model.h"

namespace installer::screen {

struct TerminalSize {
  int columns = kColumns;
  int rows = kRows;
  bool operator==(const TerminalSize&) const = default;
};

class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;

  // Makes the model what the user sees.
  virtual void Present(const ScreenModel& model) = 0;
  // Blocks until a key arrives; returns its key code (key_codes.h).
  virtual int ReadKey() = 0;
  // The speaker: a tone of `hz` starts / the tone stops.
  virtual void StartTone(int hz) = 0;
  virtual void StopTone() = 0;
  // Whether the display shows colours (false: a monochrome adapter or mode).
  virtual bool IsColorDisplay() const = 0;
  virtual TerminalSize Size() const = 0;
  // Hands the terminal to a child program with the model on it, and takes it back.
  virtual void Suspend(const ScreenModel& model) = 0;
  virtual void Resume(const ScreenModel& model) = 0;
};

}  // namespace installer::screen
