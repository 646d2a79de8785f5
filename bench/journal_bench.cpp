// The journal's costs. Punches per second of one station on a small employee file, with the
// journal off and on (the journal adds one locked append and one fsync per punch), and
// `ferrow-admin history` over a journal of 1,000,000 events in two files (--events=N) against
// a baseline that only reads and parses every line. Everything lives in a scratch directory
// under TMPDIR, removed afterwards; the journal files are read once before timing so that both
// history runs find them in the page cache. The summary prints the ratios and the history's
// peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench/bench_support.h"
#include "bench/employee_data_set.h"
#include "ferrow/admin/admin_commands.h"
#include "ferrow/data/calendar.h"
#include "ferrow/journal/journal.h"
#include "ferrow/station/punch.h"
#include "tests/support/fake_panel.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/simulated_clock.h"

namespace ferrow {
namespace {

constexpr std::size_t kEmployees = 200;  // each clock-out fills one of 3,650 slots a year

struct Setup {
  std::filesystem::path root;
  std::size_t events = 1'000'000;
};

// A station punching the employees in turn, one day after another, so that no day fills up.
void Punches(benchmark::State& state, const std::filesystem::path& dir) {
  FakePanel panel;
  SimulatedClock clock;
  Station station(panel, clock, panel.waiter(), dir, "bench");
  std::size_t punch = 0;
  for (auto _ : state) {
    const std::size_t employee = (punch / 2) % kEmployees;
    const int day = static_cast<int>((punch / (2 * kEmployees)) % 365);
    const auto date =
        std::chrono::sys_days{std::chrono::year{2026} / 1 / 1} + std::chrono::days{day};
    const std::chrono::year_month_day ymd{date};
    clock.Set(MakeReading(2026, static_cast<int>(static_cast<unsigned>(ymd.month())),
                          static_cast<int>(static_cast<unsigned>(ymd.day())),
                          punch % 2 == 0 ? 8 : 16, 0));
    panel.ClearEvents();
    panel.TypeNumber(BenchEmployeeNumber(employee));
    station.PunchTypedNumber();
    ++punch;
  }
  if (panel.status(1) == "ERROR Saving DATA!") state.SkipWithError("a punch was not saved");
  state.counters["punches_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Journal lines as a station writes them: a clock-in and its clock-out, the chain unbroken.
void WriteJournal(const std::filesystem::path& file, const std::string& by, std::size_t events,
                  int hour) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::string previous(kGenesisHash);
  for (std::size_t seq = 1; seq <= events; ++seq) {
    const auto date = std::chrono::sys_days{std::chrono::year{2020} / 1 / 1} +
                      std::chrono::days{static_cast<int>(seq / 2)};
    const std::chrono::year_month_day ymd{date};
    ClockReading at = MakeReading(
        static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
        static_cast<int>(static_cast<unsigned>(ymd.day())), seq % 2 == 1 ? hour : hour + 8, 0);
    nlohmann::ordered_json e = {{"seq", seq}, {"at", FormatAt(at)}, {"by", by}};
    const bool in = seq % 2 == 1;
    e["event"] = in ? "clock-in" : "clock-out";
    e["number"] = std::to_string(seq % 500);
    e["record"] = seq % 500;
    if (in) {
      e["zone"] = 1;
      e["in"] = StoredTime(hour, 0);
    } else {
      e["day"] = 1;
      e["slot"] = 0;
      e["in"] = StoredTime(hour, 0);
      e["out"] = StoredTime(hour + 8, 0);
      e["zone"] = 1;
    }
    std::string line = e.dump();
    line.pop_back();
    const std::string hash = ChainHash(previous, line);
    out << line << ",\"hash\":\"" << hash << "\"}\n";
    previous = hash;
  }
}

// A sink that counts what it is given.
class CountingBuf : public std::streambuf {
 public:
  std::size_t bytes = 0;

 protected:
  int overflow(int c) override {
    ++bytes;
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<std::size_t>(n);
    return n;
  }
};

void History(benchmark::State& state, const Setup& s) {
  const SimulatedClock clock;
  for (auto _ : state) {
    CountingBuf sink;
    std::ostream out(&sink);
    std::ostringstream err;
    admin::Admin a(s.root / "history", clock, out, err);
    if (a.History({}) != 0 || sink.bytes == 0) state.SkipWithError(err.str().c_str());
  }
  state.counters["events_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * s.events), benchmark::Counter::kIsRate);
}

// Reads every line of both files and parses it as JSON: what any reader of the journal pays.
void ParseOnlyBaseline(benchmark::State& state, const Setup& s) {
  std::size_t lines = 0;
  for (auto _ : state) {
    for (const char* name : {"front.jsonl", "back.jsonl"}) {
      std::ifstream in(JournalDir(s.root / "history") / name);
      for (std::string line; std::getline(in, line);) {
        lines += nlohmann::json::parse(line).is_object() ? 1 : 0;
      }
    }
  }
  if (lines != state.iterations() * s.events) state.SkipWithError("a line did not parse");
}

constexpr std::string_view kOff = "BM_PunchJournalOff";
constexpr std::string_view kOn = "BM_PunchJournalOn";
constexpr std::string_view kHistory = "BM_History";
constexpr std::string_view kParse = "BM_ParseOnlyBaseline";

void PrintSummary(const bench::SecondsReporter& r, const Setup& s, long peak_kb) {
  auto at = [&](std::string_view name) {
    const auto it = r.seconds.find(std::string(name));
    return it == r.seconds.end() ? 0.0 : it->second;
  };
  if (at(kOff) > 0 && at(kOn) > 0) {
    std::printf("\npunches per second: journal off %.0f, on %.0f; time per punch on/off %.2f\n",
                1 / at(kOff), 1 / at(kOn), at(kOn) / at(kOff));
  }
  if (at(kHistory) > 0 && at(kParse) > 0) {
    std::printf(
        "history over %zu events: %.2f s (%.0f events/s), parse-only baseline %.2f s, "
        "ratio %.2f; peak memory %.1f MB\n",
        s.events, at(kHistory), static_cast<double>(s.events) / at(kHistory), at(kParse),
        at(kHistory) / at(kParse), static_cast<double>(peak_kb) / 1024);
  }
  std::fflush(stdout);
}

}  // namespace
}  // namespace ferrow

int main(int argc, char** argv) {
  using namespace ferrow;
  Setup s;
  bench::TakeCountOption(argc, argv, "events", s.events);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  const ScratchDir scratch("ferrow-journal-bench");
  s.root = scratch.path();

  const auto off = s.root / "off", on = s.root / "on", history = s.root / "history";
  WriteEmployeeDataSet(off, kEmployees);
  WriteEmployeeDataSet(on, kEmployees);
  std::filesystem::create_directories(JournalDir(on));
  std::filesystem::create_directories(JournalDir(history));
  WriteJournal(JournalFile(history, "front"), "front", s.events / 2, 7);
  WriteJournal(JournalFile(history, "back"), "back", s.events - s.events / 2, 8);
  bench::WarmPageCache(JournalFile(history, "front"));
  bench::WarmPageCache(JournalFile(history, "back"));

  benchmark::RegisterBenchmark(kOff.data(), [&](benchmark::State& st) { Punches(st, off); })
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kOn.data(), [&](benchmark::State& st) { Punches(st, on); })
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kHistory.data(), [&](benchmark::State& st) { History(st, s); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark(kParse.data(),
                               [&](benchmark::State& st) { ParseOnlyBaseline(st, s); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);

  bench::SecondsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  PrintSummary(reporter, s, usage.ru_maxrss);
  benchmark::Shutdown();
  return 0;
}
