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
// the alternate screen: before a child with the cursor where the program left it, at the
// end with the cursor shown or hidden as the program left it, on the line below the frame.
//
// An Esc followed at once by a character (within the escape delay) is that key with Alt,
// as the PC's keyboard gives it (terminal_keys.h); an Esc alone, or before a key that comes
// as a sequence of its own (a cursor key typed ahead), is Esc after that delay.
#pragma once

#include <cstdio>
#include <cwchar>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "installer/screen/backend.h"
#include "installer/screen/terminal_keys.h"

struct screen;  // ncurses' SCREEN

namespace installer::screen {

// The message of a terminal that is too small.
std::string SizeMessage(TerminalSize size);

// What a terminal can show of the PC's colours.
enum class TerminalColors {
  kNone,  // none: the cells look as on a monochrome adapter (MonoLookOf)
  k8,     // eight: bright foregrounds bold
  k16,    // sixteen: bright foregrounds as colours of their own
};

// How a cell looks without colours, as on a monochrome adapter: black on light grey (the
// menus' bar on such a display) in reverse video, a bright foreground bold, all else plain,
// so that the bar is the one thing that stands out.
struct MonoLook {
  bool reverse = false;
  bool bold = false;
};
MonoLook MonoLookOf(std::uint8_t attr);

// The last frame as ANSI text for the normal screen: home, clear, the 25 rows with their
// colours, default colours, the cursor at its place.
std::string FrameAsAnsi(const ScreenModel& model, TerminalColors colors);

// What follows the last frame when the program ends: the cursor shown or hidden as the
// model has it (`show` / `hide`: the terminal's strings), and on the line below the frame,
// where the shell's prompt or a closing message goes.
std::string AfterLastFrame(const ScreenModel& model, const std::string& show,
                           const std::string& hide);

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
  // The next key kept or typed (function key?, value); none when a signal cut the wait short.
  // The end of the input throws ScreenExit(1).
  std::optional<std::pair<bool, wint_t>> NextKey();
  // After Esc: Esc itself, or the Alt form of the key typed with it; none for an Alt key
  // that means nothing.
  std::optional<int> EscOrAlt();
  // The next key typed within `ms` milliseconds, if any.
  std::optional<std::pair<bool, wint_t>> KeyWithin(int ms);
  // A resize: the size message when too small, else the frame drawn afresh.
  void Resized();
  void PrepareExitImage();
  // `last`: the program ends here (else a child program takes the terminal over).
  void WriteFrameToNormalScreen(bool last);

  Options options_;
  ::screen* screen_ = nullptr;
  KeyDecoder keys_;
  ScreenModel shown_;
  bool has_frame_ = false;
  TerminalColors colors_ = TerminalColors::kNone;
  bool restored_ = false;
  std::string underline_cursor_;  // terminfo Ss for a blinking underline, when it has one
  std::string default_cursor_;    // terminfo Se
  std::string show_cursor_;       // terminfo cnorm
  std::string hide_cursor_;       // terminfo civis
  // Keys read while polling for a resize, as wget_wch gave them (function key?, value).
  std::deque<std::pair<bool, wint_t>> typed_;
};

// Runs `body` with a toolkit on the terminal (the standard input and output) and returns the
// program's exit code: body's result, or that of a ScreenExit or run-time error stop
// (runtime::RunTimeError) it throws. The terminal is given back before the stop's message is
// written to standard output.
int RunOnTerminal(const std::function<int(Toolkit&)>& body);

}  // namespace installer::screen
