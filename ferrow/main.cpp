// ferrow: the punch station. The window on a desktop, or with --console the console front-end
// for a terminal kiosk or a badge reader. Both read and write employee.dat and tcinit.dat in the
// data directory (the current one unless --data-dir). The options are read before Qt sees the
// command line; what they leave (Qt's own options such as -platform) goes to QApplication.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <QApplication>
#include <QtGlobal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/waiter.h"
#include "ferrow/console/console.h"
#include "ferrow/data/calendar.h"
#include "ferrow/journal/journal.h"
#include "ferrow/station/punch.h"
#include "ferrow/window/event_loop_waiter.h"
#include "ferrow/window/window.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Printed from two places: RunStation, when no display is named at all, and StartupMessages, when
// Qt reports a fatal error while it starts.
constexpr char kNoDisplay[] =
    "ferrow: no display to open the window on; for the console station run: ferrow --console";

// The options as typed. The durations stay doubles in seconds or hours, so that fractions parse
// and the defaults show in --help in the same unit; `limits` is filled from them only after the
// parse, and is what both front-ends get.
struct Options {
  bool console = false;
  bool no_pauses = false;
  bool kiosk = false;
  bool minutes = false;
  bool require_pin = false;
  std::string data_dir = ".";
  std::string station = ferrow::HostName();
  double repeat_guard_s = static_cast<double>(ferrow::kDefaultRepeatGuard.count());
  double chooser_timeout_s = static_cast<double>(ferrow::kDefaultChooserTimeout.count());
  double lock_wait_s = static_cast<double>(ferrow::kDefaultLockWait.count());
  double max_shift_h = static_cast<double>(ferrow::kDefaultMaxShift.count());
  ferrow::StationOptions limits;
  std::vector<std::string> rest;  // for Qt
};

// Rounds to the nearest millisecond: 0.25 gives 250, while 0.0004 gives 0, which for the repeat
// guard means off and for the chooser no timeout.
std::chrono::milliseconds Milliseconds(double seconds) {
  return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// A number of seconds from 0 to a day: beyond it a guard or a timeout means nothing more.
CLI::Option* AddSeconds(CLI::App& cli, const char* name, double& seconds, std::string help) {
  // The range's own description is emptied to keep it out of the help; a value outside is still a
  // parse error. capture_default_str takes the default from `seconds` as it stands now, so the
  // field must hold it before this call.
  return cli.add_option(name, seconds, std::move(help))
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, 86400.0).description(""))
      ->capture_default_str();
}

// Reads only the environment, so true means that a display is named, not that it opens. A variable
// set to an empty string counts as unset.
bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

int UnknownOption(const std::string& arg) {
  std::cerr << "ferrow: unknown option " << arg << "; see ferrow --help\n";
  return kExitUsage;
}

// Whether Qt's options left on the command line choose a platform plugin (-platform NAME).
bool NamesPlatform(const std::vector<std::string>& rest) {
  // Only the option's name is looked for, not its value: `-platform offscreen` lets the window
  // start with no display variable set.
  for (const std::string& arg : rest) {
    if (arg == "-platform" || arg == "--platform") return true;
  }
  return false;
}

// While QApplication starts: the platform plugin's complaints are held back, and a platform
// that cannot start (a display that cannot be opened) ends the program with one line.
QtMessageHandler previous_handler = nullptr;
// Points to a local of RunWindow, and only while QApplication is constructed; null otherwise, so
// that it does not outlive the vector.
std::vector<std::pair<QtMsgType, QString>>* held_messages = nullptr;

void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fputs(kNoDisplay, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // Qt aborts the process when a handler returns from a fatal message, so the exit happens here.
    // _Exit runs no destructors and need not flush stdio, hence the fflush before it.
    std::_Exit(kExitFailed);
  }
  // The category may be null, so it is tested before use; the prefix also takes in subcategories
  // such as qt.qpa.plugin.
  if (held_messages && context.category && QByteArray(context.category).startsWith("qt.qpa")) {
    held_messages->emplace_back(type, text);
    return;
  }
  if (previous_handler) previous_handler(type, context, text);
}

int RunWindow(const Options& options, const char* program) {
  std::vector<std::string> args = {program};
  args.insert(args.end(), options.rest.begin(), options.rest.end());
  // Qt wants a writable argv and keeps using it, and argc by reference, while the application
  // lives. args, argv and argc are therefore declared before `app`, and args must not change after
  // this: a reallocation would leave the pointers dangling.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());

  std::vector<std::pair<QtMsgType, QString>> held;
  held_messages = &held;
  previous_handler = qInstallMessageHandler(StartupMessages);
  QApplication app(argc, argv.data());
  qInstallMessageHandler(previous_handler);
  held_messages = nullptr;
  // Reached only if the platform started, so these complaints did not stop it; they are shown
  // late, without the debug ones.
  for (const auto& [type, text] : held) {
    if (type != QtDebugMsg) std::cerr << text.toStdString() << '\n';
  }
  // QApplication has taken out the options it knows and lowered argc. With `-platform xcb --kiosc`
  // argc goes from 4 to 2, and argv[1] is the mistyped --kiosc.
  if (argc > 1) {
    return UnknownOption(argv[1]);
  }
  QApplication::setApplicationName("ferrow");
  QApplication::setApplicationVersion(FERROW_VERSION);

  const ferrow::SystemClock clock;
  ferrow::WindowOptions window_options;
  window_options.station_name = options.station;
  window_options.station = options.limits;
  window_options.kiosk = options.kiosk;
  ferrow::EventLoopWaiter waiter;
  ferrow::PunchWindow window(clock, waiter, options.data_dir, window_options);
  window.show();
  return app.exec();
}

int RunStation(int argc, char** argv) {
  CLI::App cli(
      "The time clock station: type an employee number and press OK (or Enter) to clock in or "
      "out; an employee who has a PIN (ferrow-admin pin set) types it next.",
      "ferrow");
  Options options;
  cli.set_version_flag("--version", std::string("ferrow ") + FERROW_VERSION);
  // The pointer is kept for --kiosk's excludes: giving both is a parse error and ends with exit
  // code 2.
  CLI::Option* console =
      cli.add_flag("--console", options.console,
                   "Run the console station: one employee number per input line (an employee's PIN "
                   "on the next), every status line printed as \"N: text\"");
  cli.add_flag("--kiosk", options.kiosk,
               "Run the window full-screen for a wall-mounted or touch screen, with a large "
               "clock; it closes only on Ctrl-Alt-Q and a confirmation")
      ->excludes(console);
  cli.add_flag("--minutes", options.minutes,
               "Show the punch's \"Time:\" in hours and minutes (Time: 12:28) instead of hours and "
               "hundredths of an hour, as stored; the kiosk always shows minutes");
  cli.add_flag("--no-pauses", options.no_pauses,
               "Console station: skip the pauses between messages (for scripts)");
  cli.add_option("--data-dir", options.data_dir,
                 "Directory of employee.dat and tcinit.dat (default: the current directory)")
      ->type_name("DIR");
  cli.add_option("--station", options.station,
                 "The station's name: its journal file journal/NAME.jsonl when the data directory "
                 "has a journal (default: the host name)")
      ->type_name("NAME")
      ->check([](const std::string& name) {
        // CLI11 takes an empty string as acceptance and any other as the error text to show.
        return ferrow::IsValidWriterName(name)
                   ? std::string()
                   : "a station name is 1 to 64 letters, digits, '.', '_' or '-', not beginning "
                     "with '.'";
      });
  AddSeconds(cli, "--repeat-guard", options.repeat_guard_s,
             "Refuse a punch for the same employee this soon after the previous one (a badge "
             "read twice): \"Already clocked IN\" or \"Already clocked OUT\"; 0 turns the "
             "guard off");
  AddSeconds(cli, "--chooser-timeout", options.chooser_timeout_s,
             "Close the job-type chooser, or the PIN entry, as a cancel after this long without "
             "an answer; 0 waits for ever");
  cli.add_flag("--require-pin", options.require_pin,
               "Refuse an employee who has no PIN (\"No PIN set: see your supervisor\"); an "
               "employee who has one (ferrow-admin pin set) is always asked for it");
  AddSeconds(cli, "--lock-wait", options.lock_wait_s,
             "Wait at most this long for a record (or the station's journal file) locked by "
             "another program, then report \"ERROR Saving DATA!\" and write nothing");
  cli.add_option("--max-shift", options.max_shift_h,
                 "With the journal on: a clock-out after a clock-in older than this many hours "
                 "files nothing (a forgotten clock-out): the station says \"No clock-out since "
                 "MM-DD\" and \"Tell your supervisor\", journals a missed-clock-out event and "
                 "clocks the employee in now; fractions allowed, 0 turns the check off")
      ->type_name("HOURS")
      ->check(
          CLI::Range(0.0, static_cast<double>(ferrow::kLongestMaxShift.count())).description(""))
      ->capture_default_str();
  // Arguments CLI11 does not know are collected for remaining() instead of failing the parse;
  // without this Qt's options could not be given.
  cli.allow_extras();
  cli.footer("Exit codes: 0 ended normally, 1 no display (use --console), 2 bad usage.");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit() prints the help, the version or the error. Help and version give 0; CLI11's various
    // error codes all become 2, as the footer says.
    return cli.exit(e) == 0 ? 0 : kExitUsage;
  }
  options.rest = cli.remaining();
  // Filled by position, so the order must follow StationOptions' members. Hours become whole
  // seconds: 1.5 gives 5400.
  options.limits = {Milliseconds(options.repeat_guard_s),
                    Milliseconds(options.chooser_timeout_s),
                    Milliseconds(options.lock_wait_s),
                    options.minutes,
                    options.require_pin,
                    std::chrono::seconds(std::llround(options.max_shift_h * 3600))};

  if (options.console) {
    // The console station starts no Qt, so nothing left over can be Qt's and the first such
    // argument is refused.
    if (!options.rest.empty()) {
      return UnknownOption(options.rest.front());
    }
    const ferrow::SystemClock clock;
    waiting::HostWaiter waiter;
    return ferrow::RunConsole(STDIN_FILENO, std::cout, clock, waiter, options.data_dir,
                              {!options.no_pauses, options.limits, options.station});
  }
  // Asked before QApplication is constructed, since Qt ends the process itself when it finds no
  // platform to start on.
  if (!HasDisplay() && !NamesPlatform(options.rest)) {
    // Qt's own options need a display too: what is left over here is a mistyped option, which
    // must not read as a missing display.
    if (!options.rest.empty()) return UnknownOption(options.rest.front());
    std::cerr << kNoDisplay << '\n';
    return kExitFailed;
  }
  return RunWindow(options, argv[0]);
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever escapes (out of memory, a library's exception) ends the station with a message
  // and exit code 1 instead of std::terminate.
  try {
    return RunStation(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "ferrow: " << e.what() << '\n';
    return kExitFailed;
  }
}
