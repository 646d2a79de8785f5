// The ncurses backend: shows the screen model in a terminal and reads its keys.
//
// The model's 80 x 25 cells go to the top left corner of the terminal, PC colours mapped to
// curses colours (bright foregrounds as colours 8..15 where the terminal has 16 colours, as
// bold otherwise), code page 437 shown as Unicode, the cursor as an underline or hidden. A
// terminal smaller than 80 x 25 shows "needs 80 x 25, this terminal is C x R" instead and
// the program waits until it grows (Esc there ends the program with exit code 1), at start
// and whenever it shrinks later. Tones are the terminal's bell.
//
// When the terminal is given back (at the end, before a child program runs, or on SIGINT,
// SIGTERM, SIGHUP or SIGQUIT), its modes are restored and the last frame is written to the
// normal screen as plain ANSI text, so that it stays visible whether or not curses ran on
// the alternate screen, with the cursor where the program left it.
#pragma once

#include <cstdio>
#include <cwchar>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "installer/screen/backend.h"
#include "installer/screen/terminal_keys.h"

struct screen;  // ncurses' SCREEN

namespace installer::screen {

// The message of a terminal that is too small.
std::string SizeMessage(TerminalSize size);

// The last frame as ANSI text for the normal screen: home, clear, the 25 rows with their
// colours, default colours, the cursor at its place. `colors16`: bright foregrounds as
// colours 90..97 (else bold).
std::string FrameAsAnsi(const ScreenModel& model, bool colors16);

// PC colour number (0..7) to the curses / ANSI colour number.
int CursesColor(int pc_color);

class Toolkit;

class Terminal : public ScreenBackend {
 public:
  struct Options {
    std::FILE* in = stdin;
    std::FILE* out = stdout;
    const char* term = nullptr;  // $TERM when null
  };

  // Takes over the terminal; throws ScreenExit(1) when Esc is pressed at the size message.
  explicit Terminal(Options options);
  Terminal() : Terminal(Options{}) {}
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Gives the terminal back for good, leaving the last frame on it. Idempotent.
  void Restore();

  void Present(const ScreenModel& model) override;
  int ReadKey() override;
  void StartTone(int hz) override;
  void StopTone() override {}
  bool IsColorDisplay() const override;
  TerminalSize Size() const override;
  void Suspend(const ScreenModel& model) override;
  void Resume(const ScreenModel& model) override;

 private:
  void SetUpColors();
  void Draw(const ScreenModel& model);
  bool TooSmall() const;
  // Shows the size message until the terminal is large enough; Esc throws ScreenExit(1).
  void WaitForSize();
  // Reads keys that are already typed, to notice a resize while the program is busy.
  void Poll();
  // A resize: the size message when too small, else the frame drawn afresh.
  void Resized();
  void PrepareExitImage();
  void WriteFrameToNormalScreen();

  Options options_;
  ::screen* screen_ = nullptr;
  KeyDecoder keys_;
  ScreenModel shown_;
  bool has_frame_ = false;
  bool colors16_ = false;
  bool restored_ = false;
  std::string underline_cursor_;  // terminfo Ss for a blinking underline, when it has one
  std::string default_cursor_;    // terminfo Se
  // Keys read while polling for a resize, as wget_wch gave them (function key?, value).
  std::deque<std::pair<bool, wint_t>> typed_;
};

// Runs `body` with a toolkit on the terminal (the standard input and output) and returns the
// program's exit code: body's result, or that of a ScreenExit or run-time error stop
// (dos::RunTimeError) it throws. The terminal is given back before the stop's message is
// written to standard output.
int RunOnTerminal(const std::function<int(Toolkit&)>& body);

}  // namespace installer::screen
