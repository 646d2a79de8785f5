// The web console's heavy pages against the commands that print the same data, on one data set
// of 10,000 employees (--employees=N), in one run: the Now page against `ferrow-admin list`, a
// week's timesheet page against `report` for that week (targets 1.5), and a year's timesheet of
// one employee found by the page's search against `report` of that year for everyone (target
// 0.5: a supervisor looking up one person). A page is timed as a browser gets it: an HTTP
// request on loopback to a running server (a signed-in session, keep-alive), the body read
// whole; a command runs in this process with its output thrown away, so the process start of a
// real `ferrow-admin` is not counted against the page. Every fifth employee is clocked in and
// each has a shift on every day of the year. After the runs the program prints each ratio
// against its target, and beside it the ratio of CPU time of the whole process (the server's
// threads and the client's): on a machine that other work keeps busy, a page waits for a
// processor at each hand-over between threads, so its time rises further than a command's; the
// CPU ratio tells whether the page did more work.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/employee_data_set.h"
#include "ferrow/admin/admin_commands.h"
#include "ferrow/data/calendar.h"
#include "ferrow/data/dates.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/web/console_data.h"
#include "ferrow/web/server.h"
#include "ferrow/web/sessions.h"
#include "ferrow/web/supervisors.h"
#include "tests/support/record_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/simulated_clock.h"
#include "tests/support/zone_names.h"

namespace ferrow::admin::web {
namespace {

constexpr double kTarget = 1.5;          // a page's time over its command's
constexpr double kOneEmployee = 0.5;     // one employee's page over everyone's command
constexpr std::size_t kSearched = 5000;  // the employee the year's page searches for
constexpr std::string_view kPassword = "bench password";
constexpr int kClockedInEvery = 5;

struct Setup {
  std::filesystem::path dir;
  std::size_t employees = 10000;
  ClockReading now = MakeReading(2026, 12, 24, 12, 0);  // a Thursday
  DayRangeChoice week;
  DayRangeChoice year;  // the 365 days up to today
};

// Throws away what is written to it, as a command's output to /dev/null.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void WriteDataSet(const Setup& s) {
  std::filesystem::create_directories(s.dir);
  WriteEmployees(s.dir / kEmployeeFileName, s.employees, [&s](std::size_t i) {
    const std::string number = BenchEmployeeNumber(i);
    RecordBuilder r;
    r.Name("Employee", number).Number(number).Zones({1, 3});
    for (const int day : DayRange(s.year.from, s.year.to)) {
      r.Pair(0, day, {.in_hour = 8, .out_hour = 16, .out_hundredths = 50}, 1);
    }
    if (i % kClockedInEvery == 0) r.ClockedIn({.zone = 3, .hour = 7});
    return r.Build();
  });
  WriteZoneFile(s.dir / kZoneFileName);
  Supervisors(s.dir).Add("bench", kPassword);
}

// A server on a free loopback port, answering on its own thread, and a signed-in client.
class RunningConsole {
 public:
  explicit RunningConsole(const Setup& s)
      : clock_(s.now), server_(ServeOptions{s.dir, "127.0.0.1", 0, {}, {}}, clock_, steady_, log_) {
    std::string error;
    if (!server_.Bind(error)) throw std::runtime_error(error);
    thread_ = std::thread([this] { server_.Run(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_.Port());
    client_->set_keep_alive(true);
    client_->set_tcp_nodelay(true);
    const auto login = client_->Post(
        "/login", httplib::Params{{"name", "bench"}, {"password", std::string(kPassword)}});
    if (!login || login->status != 303) throw std::runtime_error("cannot sign in");
    const std::string cookie = login->get_header_value("Set-Cookie");
    headers_ = {{"Cookie", cookie.substr(0, cookie.find(';'))}};
  }
  ~RunningConsole() {
    client_.reset();
    server_.Stop();
    thread_.join();
  }
  RunningConsole(const RunningConsole&) = delete;
  RunningConsole& operator=(const RunningConsole&) = delete;

  // The body's size, or 0 when the page did not come.
  std::size_t Get(const std::string& path) {
    const auto res = client_->Get(path, headers_);
    return res && res->status == 200 ? res->body.size() : 0;
  }

 private:
  SimulatedClock clock_;
  SteadyClock steady_;
  NullBuffer null_;
  std::ostream log_{&null_};
  ConsoleServer server_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
  httplib::Headers headers_;
};

void Page(benchmark::State& state, RunningConsole& console, const std::string& path) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = console.Get(path);
    if (bytes == 0) {
      state.SkipWithError(("no page at " + path).c_str());
      return;
    }
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}

template <typename Command>
void AdminCommand(benchmark::State& state, const Setup& s, Command&& command) {
  const SimulatedClock clock(s.now);
  NullBuffer null;
  std::ostream out(&null);
  for (auto _ : state) {
    Admin admin(s.dir, clock, out, out);
    if (command(admin) != kExitOk) {
      state.SkipWithError("the command failed");
      return;
    }
  }
}

struct Pairing {
  const char* page;
  const char* command;
  double target;
};
constexpr Pairing kPairings[] = {
    {"BM_NowPage", "BM_ListCommand", kTarget},
    {"BM_TimesheetPage", "BM_ReportCommand", kTarget},
    {"BM_OneEmployeeYearPage", "BM_YearReportCommand", kOneEmployee},
};

void Register(const Setup& s, RunningConsole& console) {
  const std::string week = "/timesheets?from=" + DayText(s.week.from) + "&to=" + DayText(s.week.to);
  const auto add = [](const char* name, auto body) {
    benchmark::RegisterBenchmark(name, body)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
  };
  add(kPairings[0].page, [&console](benchmark::State& st) { Page(st, console, "/now"); });
  add(kPairings[0].command,
      [&s](benchmark::State& st) { AdminCommand(st, s, [](Admin& a) { return a.List(); }); });
  add(kPairings[1].page, [&console, week](benchmark::State& st) { Page(st, console, week); });
  add(kPairings[1].command, [&s](benchmark::State& st) {
    AdminCommand(st, s, [&s](Admin& a) {
      return a.Report({DayText(s.week.from), DayText(s.week.to), false});
    });
  });
  const std::string one = "/timesheets?from=" + DayText(s.year.from) + "&to=" + DayText(s.year.to) +
                          "&q=" + BenchEmployeeNumber(kSearched);
  add(kPairings[2].page, [&console, one](benchmark::State& st) { Page(st, console, one); });
  add(kPairings[2].command, [&s](benchmark::State& st) {
    AdminCommand(st, s, [&s](Admin& a) {
      return a.Report({DayText(s.year.from), DayText(s.year.to), false});
    });
  });
}

// 1 when a page did not come at all (the run then proves nothing).
int PrintSummary(const bench::SecondsReporter& reporter, const Setup& s) {
  std::printf("\n%zu employees\n", s.employees);
  int rc = 0;
  for (const Pairing& p : kPairings) {
    const auto page = reporter.seconds.find(p.page);
    const auto command = reporter.seconds.find(p.command);
    if (page == reporter.seconds.end() || command == reporter.seconds.end()) {
      std::printf("%s or %s did not run\n", p.page, p.command);
      rc = 1;
      continue;
    }
    const double ratio = page->second / command->second;
    const double page_cpu = reporter.cpu_seconds.at(p.page);
    const double command_cpu = reporter.cpu_seconds.at(p.command);
    std::printf(
        "%s %.2f ms (CPU %.2f), %s %.2f ms (CPU %.2f): ratio %.2f (target at most %.1f: %s), "
        "CPU ratio %.2f\n",
        p.page, page->second * 1e3, page_cpu * 1e3, p.command, command->second * 1e3,
        command_cpu * 1e3, ratio, p.target, ratio <= p.target ? "met" : "MISSED",
        page_cpu / command_cpu);
  }
  std::fflush(stdout);
  return rc;
}

}  // namespace
}  // namespace ferrow::admin::web

int main(int argc, char** argv) {
  using namespace ferrow::admin::web;
  Setup s;
  s.week = WeekOf(s.now);
  char today[8];
  std::snprintf(today, sizeof today, "%02d-%02d", s.now.month, s.now.day);
  const int day = ferrow::admin::ParseMonthDay(today).value_or(1);
  s.year = {day % ferrow::admin::kLastDate + 1, day};
  ferrow::bench::TakeCountOption(argc, argv, "employees", s.employees);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  const ferrow::ScratchDir scratch("ferrow-web-bench");
  s.dir = scratch.path();

  int rc = 1;
  try {
    WriteDataSet(s);
    ferrow::bench::WarmPageCache(s.dir / ferrow::kEmployeeFileName);
    RunningConsole console(s);
    Register(s, console);
    ferrow::bench::SecondsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    rc = PrintSummary(reporter, s);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_web_console: %s\n", e.what());
  }
  benchmark::Shutdown();
  return rc;
}
