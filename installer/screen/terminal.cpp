// The ncurses backend. Cells are drawn with wide characters (code page 437 through its Unicode
// table) in colour pairs made once at start: one per PC foreground and background where the
// terminal has 16 colours, one per colour pair of 8 with A_BOLD for bright foregrounds
// otherwise, reverse and bold on a terminal without colours.
//
// Giving the terminal back writes the last frame as ANSI text after endwin, because curses
// may have drawn on the alternate screen, which the terminal drops. For a fatal signal the
// same bytes (preceded by the terminal description's exit strings) are prepared after every
// frame, and the handler only restores the terminal modes and writes them: both are
// async-signal-safe, and the handler is the one reason for the static state below.
#include "installer/screen/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>

#include "common/cp437.h"
#include "common/waiter.h"
#include "installer/runtime/runtime_error.h"
#include "installer/screen/key_codes.h"
#include "installer/screen/toolkit.h"

namespace installer::screen {
namespace {

constexpr std::array<int, 8> kPcToCurses{0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kEscDelayMs = 25;
constexpr int kBlinkBit = 0x80;
constexpr int kBrightBit = 0x08;
constexpr int kBlinkingUnderline = 3;  // DECSCUSR shape of the PC's text cursor
constexpr std::array kExitSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What a fatal signal's handler needs. Two images so that the one the handler may read is
// never the one being rewritten.
struct SignalExit {
  std::array<std::string, 2> images;
  std::atomic<int> current{-1};  // the image to write; -1: none (the terminal is not ours)
  int in_fd = -1;
  int out_fd = -1;
  termios saved{};
  bool have_saved = false;
};
SignalExit signal_exit;

void OnExitSignal(int sig) {
  const int current = signal_exit.current.load();
  if (current >= 0) {
    if (signal_exit.have_saved) tcsetattr(signal_exit.in_fd, TCSANOW, &signal_exit.saved);
    const std::string& image = signal_exit.images[current];
    const char* p = image.data();
    std::size_t left = image.size();
    while (left > 0) {
      const ssize_t n = write(signal_exit.out_fd, p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void SetExitSignalHandlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int sig : kExitSignals) sigaction(sig, &action, nullptr);
}

std::string TerminfoString(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr answers (char*)-1 for a name that is not a string capability.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

// Box characters need a UTF-8 locale; without one in the environment, C.UTF-8 serves.
void UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

std::string AnsiAttr(std::uint8_t attr, TerminalColors colors) {
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  std::string sgr = "\x1b[0";
  if (colors == TerminalColors::kNone) {
    const MonoLook look = MonoLookOf(attr);
    if (look.bold) sgr += ";1";
    if ((attr & kBlinkBit) != 0) sgr += ";5";
    if (look.reverse) sgr += ";7";
    return sgr + "m";
  }
  const bool colors16 = colors == TerminalColors::k16;
  if ((foreground & kBrightBit) != 0 && !colors16) sgr += ";1";
  if ((attr & kBlinkBit) != 0) sgr += ";5";
  const int base = (foreground & kBrightBit) != 0 && colors16 ? 90 : 30;
  sgr += ";" + std::to_string(base + CursesColor(foreground & 7));
  sgr += ";" + std::to_string(40 + CursesColor(background)) + "m";
  return sgr;
}

// The colour pair of a PC foreground and background: one per pair of 16 x 8 colours, or of
// 8 x 8 where bright foregrounds are drawn bold.
short PairNumber(int foreground, int background, bool colors16) {
  return static_cast<short>(colors16 ? background * 16 + foreground + 1
                                     : background * 8 + (foreground & 7) + 1);
}

char32_t Glyph(std::uint8_t ch) { return ch == 0 ? U' ' : cp437::ToUnicode(ch); }

// A cell's attribute byte as curses draws it: its attributes and colour pair.
struct CursesLook {
  attr_t attrs = A_NORMAL;
  short pair = 0;
};

CursesLook CursesLookOf(std::uint8_t attr, TerminalColors colors) {
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  CursesLook look{(attr & kBlinkBit) != 0 ? A_BLINK : A_NORMAL, 0};
  if (colors != TerminalColors::kNone) {
    const bool colors16 = colors == TerminalColors::k16;
    if (!colors16 && (foreground & kBrightBit) != 0) look.attrs |= A_BOLD;
    look.pair = PairNumber(foreground, background, colors16);
  } else {
    const MonoLook mono = MonoLookOf(attr);
    if (mono.reverse) look.attrs |= A_REVERSE;
    if (mono.bold) look.attrs |= A_BOLD;
  }
  return look;
}

}  // namespace

std::string SizeMessage(TerminalSize size) {
  return "needs " + std::to_string(kColumns) + " x " + std::to_string(kRows) +
         ", this terminal is " + std::to_string(size.columns) + " x " + std::to_string(size.rows);
}

int CursesColor(int pc_color) { return kPcToCurses[pc_color & 7]; }

MonoLook MonoLookOf(std::uint8_t attr) {
  // The monochrome adapter's reverse video: a black foreground on a light grey background.
  constexpr std::uint8_t kColourBits = 0x77;
  constexpr std::uint8_t kReverse = 0x70;
  return {(attr & kColourBits) == kReverse, (attr & kBrightBit) != 0};
}

std::string AfterLastFrame(const ScreenModel& model, const std::string& show,
                           const std::string& hide) {
  std::string out = model.TextCursor().shape == CursorShape::kNone ? hide : show;
  return out + "\x1b[" + std::to_string(kRows) + ";1H\r\n";
}

std::string FrameAsAnsi(const ScreenModel& model, TerminalColors colors) {
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  int last_attr = -1;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const Cell& cell = model.At(col, row);
      if (cell.attr != last_attr) {
        out += AnsiAttr(cell.attr, colors);
        last_attr = cell.attr;
      }
      cp437::AppendUtf8(out, Glyph(cell.ch));
    }
    if (row < kRows) out += "\r\n";
  }
  out += "\x1b[0m\x1b[" + std::to_string(model.TextCursor().row) + ";" +
         std::to_string(model.TextCursor().column) + "H";
  return out;
}

Terminal::Terminal(Options options) : options_(options) {
  UseUtf8Locale();
  set_escdelay(kEscDelayMs);
  signal_exit.in_fd = fileno(options_.in);
  signal_exit.out_fd = fileno(options_.out);
  signal_exit.have_saved = tcgetattr(signal_exit.in_fd, &signal_exit.saved) == 0;
  // Before newterm, so that ncurses keeps its own handlers off these signals.
  SetExitSignalHandlers(OnExitSignal);

  screen_ = newterm(options_.term, options_.out, options_.in);
  if (screen_ == nullptr) {
    SetExitSignalHandlers(SIG_DFL);
    throw ScreenExit(1, std::string("cannot use the terminal type ") +
                            (options_.term != nullptr ? options_.term : "of $TERM"));
  }
  set_term(screen_);
  cbreak();
  noecho();
  intrflush(stdscr, FALSE);
  keys_.Start();
  SetUpColors();
  underline_cursor_ = TerminfoString("Ss");
  if (!underline_cursor_.empty()) {
    underline_cursor_ = tiparm(underline_cursor_.c_str(), kBlinkingUnderline);
  }
  default_cursor_ = TerminfoString("Se");
  show_cursor_ = TerminfoString("cnorm");
  hide_cursor_ = TerminfoString("civis");
  PrepareExitImage();
  try {
    if (TooSmall()) WaitForSize();
  } catch (...) {
    Restore();
    throw;
  }
}

Terminal::~Terminal() { Restore(); }

void Terminal::SetUpColors() {
  if (!has_colors()) return;
  start_color();
  use_default_colors();
  const bool colors16 = COLORS >= 16 && COLOR_PAIRS > 8 * 16;
  colors_ = colors16 ? TerminalColors::k16 : TerminalColors::k8;
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < (colors16 ? 16 : 8); ++foreground) {
      const int fg = CursesColor(foreground) + ((foreground & kBrightBit) != 0 ? 8 : 0);
      init_pair(PairNumber(foreground, background, colors16), static_cast<short>(fg),
                static_cast<short>(CursesColor(background)));
    }
  }
}

void Terminal::Draw(const ScreenModel& model) {
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const Cell& cell = model.At(col, row);
      const CursesLook look = CursesLookOf(cell.attr, colors_);
      const wchar_t text[] = {static_cast<wchar_t>(Glyph(cell.ch)), L'\0'};
      cchar_t cc;
      setcchar(&cc, text, look.attrs, look.pair, nullptr);
      mvadd_wch(row - 1, col - 1, &cc);
    }
  }
  const Cursor& cursor = model.TextCursor();
  const bool visible = cursor.shape != CursorShape::kNone;
  curs_set(visible ? 1 : 0);
  move(cursor.row - 1, cursor.column - 1);
  refresh();
  if (visible && !underline_cursor_.empty()) {
    std::fputs(underline_cursor_.c_str(), options_.out);
    std::fflush(options_.out);
  }
}

bool Terminal::TooSmall() const {
  const TerminalSize size = Size();
  return size.columns < kColumns || size.rows < kRows;
}

TerminalSize Terminal::Size() const {
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  return {columns, rows};
}

bool Terminal::IsColorDisplay() const { return colors_ != TerminalColors::kNone; }

void Terminal::WaitForSize() {
  PrepareExitImage();
  for (;;) {
    erase();
    curs_set(0);
    mvaddstr(0, 0, SizeMessage(Size()).c_str());
    refresh();
    wint_t value = 0;
    errno = 0;
    const int status = wget_wch(stdscr, &value);
    if (status == KEY_CODE_YES && value == KEY_RESIZE) {
      if (TooSmall()) continue;
      clear();
      if (has_frame_) Draw(shown_);
      PrepareExitImage();
      return;
    }
    if (status == OK && value == kKeyEsc) throw ScreenExit(1, SizeMessage(Size()));
    if (status == ERR && errno != EINTR) throw ScreenExit(1, SizeMessage(Size()));
  }
}

void Terminal::Poll() {
  bool resized = false;
  nodelay(stdscr, TRUE);
  for (;;) {
    wint_t value = 0;
    const int status = wget_wch(stdscr, &value);
    if (status == ERR) break;
    if (status == KEY_CODE_YES && value == KEY_RESIZE) {
      resized = true;
    } else {
      typed_.emplace_back(status == KEY_CODE_YES, value);
    }
  }
  nodelay(stdscr, FALSE);
  if (resized) Resized();
}

void Terminal::Resized() {
  if (TooSmall()) {
    WaitForSize();
    return;
  }
  clearok(curscr, TRUE);
  if (has_frame_) Draw(shown_);
}

void Terminal::Present(const ScreenModel& model) {
  shown_ = model;
  has_frame_ = true;
  Poll();
  if (TooSmall()) {
    WaitForSize();
  } else {
    Draw(shown_);
  }
  PrepareExitImage();
}

int Terminal::ReadKey() {
  for (;;) {
    const std::optional<std::pair<bool, wint_t>> key = NextKey();
    if (!key) continue;
    if (key->first && key->second == KEY_RESIZE) {
      Resized();
      continue;
    }
    if (!key->first && key->second == kKeyEsc) {
      if (const auto code = EscOrAlt()) return *code;
      continue;
    }
    if (auto code = keys_.Decode(key->first, key->second)) return *code;
  }
}

std::optional<std::pair<bool, wint_t>> Terminal::NextKey() {
  if (!typed_.empty()) {
    std::pair<bool, wint_t> key = typed_.front();
    typed_.pop_front();
    return key;
  }
  wint_t value = 0;
  errno = 0;
  const int status = wget_wch(stdscr, &value);
  if (status == ERR) {
    if (errno == EINTR) return std::nullopt;
    throw ScreenExit(1, "the terminal's input has ended");
  }
  return std::pair<bool, wint_t>{status == KEY_CODE_YES, value};
}

std::optional<int> Terminal::EscOrAlt() {
  // Alt with a key arrives as Esc and that key at once: a key the menus ignore.
  std::optional<std::pair<bool, wint_t>> next = KeyWithin(kEscDelayMs);
  if (!next) return kKeyEsc;
  if (next->first) {
    // A resize, or a key of a sequence (a typed-ahead Down): no Alt form, its own key.
    typed_.push_front(*next);
    return kKeyEsc;
  }
  return keys_.DecodeWithAlt(next->first, next->second);
}

std::optional<std::pair<bool, wint_t>> Terminal::KeyWithin(int ms) {
  if (!typed_.empty()) {
    std::pair<bool, wint_t> key = typed_.front();
    typed_.pop_front();
    return key;
  }
  wtimeout(stdscr, ms);
  wint_t value = 0;
  const int status = wget_wch(stdscr, &value);
  wtimeout(stdscr, -1);
  if (status == ERR) return std::nullopt;
  return std::pair<bool, wint_t>{status == KEY_CODE_YES, value};
}

void Terminal::StartTone(int) { beep(); }

void Terminal::PrepareExitImage() {
  const int next = signal_exit.current.load() == 0 ? 1 : 0;
  std::string& image = signal_exit.images[next];
  image.clear();
  for (const char* name : {"rmcup", "rmkx", "cnorm", "sgr0"}) image += TerminfoString(name);
  if (has_frame_ && !TooSmall()) image += FrameAsAnsi(shown_, colors_);
  image += default_cursor_;
  if (has_frame_ && !TooSmall()) image += AfterLastFrame(shown_, show_cursor_, hide_cursor_);
  signal_exit.current.store(next);
}

void Terminal::WriteFrameToNormalScreen(bool last) {
  const bool frame = has_frame_ && !TooSmall();
  if (frame) std::fputs(FrameAsAnsi(shown_, colors_).c_str(), options_.out);
  std::fputs(default_cursor_.c_str(), options_.out);
  if (frame && last) {
    std::fputs(AfterLastFrame(shown_, show_cursor_, hide_cursor_).c_str(), options_.out);
  }
  std::fflush(options_.out);
}

void Terminal::Suspend(const ScreenModel& model) {
  Present(model);
  signal_exit.current.store(-1);
  def_prog_mode();
  endwin();
  WriteFrameToNormalScreen(false);
}

void Terminal::Resume(const ScreenModel& model) {
  reset_prog_mode();
  clearok(curscr, TRUE);
  Present(model);
}

void Terminal::Restore() {
  if (restored_) return;
  restored_ = true;
  signal_exit.current.store(-1);
  SetExitSignalHandlers(SIG_DFL);
  endwin();
  WriteFrameToNormalScreen(true);
  delscreen(screen_);
  screen_ = nullptr;
}

int RunOnTerminal(const std::function<int(Toolkit&)>& body) {
  std::string message;
  int exit_code = 0;
  try {
    Terminal terminal;
    waiting::HostWaiter waiter;
    Toolkit toolkit(terminal, waiter);
    exit_code = body(toolkit);
    toolkit.Flush();
  } catch (const ScreenExit& stop) {
    exit_code = stop.ExitCode();
    message = stop.what();
  } catch (const runtime::RunTimeError& error) {
    exit_code = runtime::RunTimeExitCode(error);
    message = runtime::RunTimeErrorMessage(error);
  } catch (...) {
    throw;  // caught only so that the terminal is given back on the way out
  }
  if (!message.empty()) std::printf("%s\n", message.c_str());
  return exit_code;
}

}  // namespace installer::screen
