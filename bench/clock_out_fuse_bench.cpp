// The station's clock-out with the journal on, on the network-drive file system of delay_fs.h:
// the data directory holds --stations=8 journals of a year each, --journal-events=400000 in
// all, about as many other employees as the --employees=1000 punched. Each timed punch clocks out
// an employee who clocked in at this station eight hours before; the station first finds that
// clock-in's event at the ends of the journal files (every station's), which is what is measured
// here against the same clock-out without the search (--max-shift 0 and no repeat guard). Both at
// each delay of
// --delays-us=0,200. The summary gives the time and the read requests of a clock-out, and the
// ratio of the two (goal: at most 2). Without /dev/fuse it says so and exits 77 (skipped).
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/delay_fs.h"
#include "bench/employee_data_set.h"
#include "ferrow/data/calendar.h"
#include "ferrow/journal/clock_in_search.h"
#include "ferrow/journal/journal.h"
#include "ferrow/station/punch.h"
#include "tests/support/fake_panel.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/simulated_clock.h"

namespace ferrow {
namespace {

constexpr long kTargetDelayUs = 200;
constexpr double kRatioGoal = 2.0;
constexpr std::string_view kOwnStation = "station-0";
// The journals end, and the punches happen, on this day: clock-in 08:00, clock-out 16:00.
constexpr int kYear = 2026, kMonth = 12, kDay = 21;
constexpr int kClockInHour = 8, kClockOutHour = 16;

struct Setup {
  std::filesystem::path dir;
  std::size_t employees = 1000;
  std::size_t stations = 8;
  std::size_t journal_events = 400'000;
  std::vector<long> delays_us{0, kTargetDelayUs};
  bench::DelayMount* mount = nullptr;
  // Punches made so far, by every run of every benchmark: each punch takes the next employee,
  // and the next day after the last employee, so that no day runs out of slots.
  mutable std::size_t punches = 0;
};

std::string StationName(std::size_t s) { return "station-" + std::to_string(s); }

// The local reading of an instant, at UTC.
ClockReading ReadingAt(std::int64_t utc_seconds) {
  const std::chrono::sys_seconds t{std::chrono::seconds{utc_seconds}};
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{t - day};
  return MakeReading(static_cast<int>(ymd.year()), static_cast<int>(unsigned{ymd.month()}),
                     static_cast<int>(unsigned{ymd.day()}), static_cast<int>(hms.hours().count()),
                     static_cast<int>(hms.minutes().count()),
                     static_cast<int>(hms.seconds().count()));
}

// A year of one station's punches up to the clock-out moment, evenly spread, chained as a
// station writes them: clock-ins and clock-outs of `employees` employees in turn, records
// `employees` to 2 * `employees` - 1.
void WriteStationJournal(const std::filesystem::path& file, std::size_t station, std::size_t events,
                         std::size_t employees) {
  const std::int64_t end = UtcSeconds(MakeReading(kYear, kMonth, kDay, kClockOutHour, 0));
  const std::int64_t start = end - 355 * kSecondsPerDay;
  std::ofstream out(file, std::ios::binary);
  std::string hash(kGenesisHash);
  for (std::size_t i = 0; i < events; ++i) {
    const std::int64_t at =
        start + static_cast<std::int64_t>(static_cast<double>(end - start) *
                                          static_cast<double>(i) / static_cast<double>(events));
    // The other half of the file: these events are about no employee the benchmark punches.
    const std::size_t employee = employees + (i / 2 * 7 + station) % employees;
    nlohmann::ordered_json o = {{"seq", i + 1},
                                {"at", FormatAt(ReadingAt(at))},
                                {"by", StationName(station)},
                                {"event", i % 2 == 0 ? "clock-in" : "clock-out"},
                                {"number", BenchEmployeeNumber(employee)},
                                {"record", employee}};
    if (i % 2 == 0) {
      o["zone"] = 1;
      o["in"] = StoredTime(8, 0);
    } else {
      o["day"] = 1;
      o["slot"] = 0;
      o["in"] = StoredTime(8, 0);
      o["out"] = StoredTime(16, 0);
      o["zone"] = 1;
    }
    std::string line = o.dump();
    line.pop_back();
    hash = ChainHash(hash, line);
    out << line << ",\"hash\":\"" << hash << "\"}\n";
  }
}

// A clock-in eight hours before each timed clock-out, both at this station, an employee and a
// day of their own each time (so that a slot is always free).
void ClockOut(benchmark::State& state, const Setup& s, const StationOptions& options) {
  bench::DelayFs& fs = s.mount->fs();
  fs.delay_us = state.range(0);
  FakePanel panel;
  SimulatedClock clock;
  Station station(panel, clock, panel.waiter(), s.mount->path(), std::string(kOwnStation), options);
  std::uint64_t requests = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t punch = s.punches++;
    const std::size_t employee = punch % s.employees;
    const std::int64_t day = UtcSeconds(MakeReading(kYear, kMonth, kDay, 0, 0)) +
                             static_cast<std::int64_t>(punch / s.employees) * kSecondsPerDay;
    clock.Set(ReadingAt(day + kClockInHour * 3600));
    panel.TypeNumber(BenchEmployeeNumber(employee));
    station.PunchTypedNumber();
    clock.Set(ReadingAt(day + kClockOutHour * 3600));
    panel.ClearEvents();
    panel.TypeNumber(BenchEmployeeNumber(employee));
    const std::uint64_t requests_before = fs.read_requests;
    const std::uint64_t bytes_before = fs.read_bytes;
    state.ResumeTiming();
    station.PunchTypedNumber();
    state.PauseTiming();
    requests += fs.read_requests - requests_before;
    bytes += fs.read_bytes - bytes_before;
    const auto& e = panel.events();
    if (std::find(e.begin(), e.end(), "2: Clocking OUT") == e.end() ||
        panel.status(1) == "ERROR Saving DATA!") {
      std::string shown;
      for (const std::string& line : e) shown += line + "; ";
      state.SkipWithError(("the employee was not clocked out: " + shown).c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.counters["requests"] =
      benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// The search alone for a clock-in the journal does not hold (made before it began): every file
// read back the whole week, as the station reads it before a clock-out of such a clock-in.
void SearchNotFound(benchmark::State& state, const Setup& s) {
  bench::DelayFs& fs = s.mount->fs();
  fs.delay_us = state.range(0);
  const OpenClockIn open{BenchEmployeeNumber(0), 0, 1, {9, 99}};
  const std::int64_t now = UtcSeconds(MakeReading(kYear, kMonth, kDay, kClockOutHour, 0));
  const bench::Traffic traffic(fs);
  for (auto _ : state) {
    std::error_code ec;
    const ClockInSearchResult r = FindClockInEvent(
        s.mount->path(), open,
        {.horizon_utc = now - kClockInSearchDays * kSecondsPerDay, .first_file = {}}, ec);
    if (ec || r.found != ClockInFound::kBeyondHorizon) {
      state.SkipWithError("the search did not pass the week");
      break;
    }
  }
  traffic.Report(state);
}

constexpr std::string_view kWithSearch = "BM_ClockOutWithTailSearch";
constexpr std::string_view kWithoutSearch = "BM_ClockOutWithoutSearch";
constexpr std::string_view kNotFound = "BM_SearchForAClockInNotJournaled";

void Register(const Setup& s) {
  const auto add = [&s](std::string_view name, StationOptions options) {
    auto* b = benchmark::RegisterBenchmark(
        name.data(), [&s, options](benchmark::State& st) { ClockOut(st, s, options); });
    for (const long delay : s.delays_us) b->Arg(delay);
    b->ArgName("delay_us")->UseRealTime()->Unit(benchmark::kMillisecond);
  };
  add(kWithSearch, {});
  add(kWithoutSearch,
      {.repeat_guard = std::chrono::milliseconds(0), .max_shift = std::chrono::seconds(0)});
  auto* b = benchmark::RegisterBenchmark(kNotFound.data(),
                                         [&s](benchmark::State& st) { SearchNotFound(st, s); });
  for (const long delay : s.delays_us) b->Arg(delay);
  b->ArgName("delay_us")->UseRealTime()->Unit(benchmark::kMillisecond);
}

void PrintSummary(const bench::TrafficReporter& reporter, const Setup& s) {
  std::printf("\n%zu stations' journals of a year, %zu events in all; %zu employees\n", s.stations,
              s.journal_events, s.employees);
  for (const long delay : s.delays_us) {
    const std::string arg = "delay_us:" + std::to_string(delay);
    auto find = [&](std::string_view name) { return reporter.Find(name, arg); };
    const auto* with = find(kWithSearch);
    const auto* without = find(kWithoutSearch);
    if (with == nullptr || without == nullptr || without->seconds <= 0) continue;
    std::printf("\n%ld us per read request, per clock-out:\n", delay);
    for (const auto& [name, r] : {std::pair{kWithSearch, with}, std::pair{kWithoutSearch, without}})
      std::printf("  %-28s %8.2f ms %6.1f read requests %10.0f bytes\n", name.data(),
                  r->seconds * 1e3, r->requests, r->bytes);
    const double ratio = with->seconds / without->seconds;
    std::printf("  ratio %.2f (goal at most %.1f: %s); the search adds %.1f read requests\n", ratio,
                kRatioGoal, ratio <= kRatioGoal ? "met" : "MISSED",
                with->requests - without->requests);
    if (const auto* missed = find(kNotFound)) {
      std::printf(
          "  a clock-in the journal does not hold: the week searched in %.2f ms, %.1f read "
          "requests, %.0f bytes\n",
          missed->seconds * 1e3, missed->requests, missed->bytes);
    }
  }
  std::fflush(stdout);
}

void ParseOwnOptions(int& argc, char** argv, Setup& s) {
  bench::TakeCountOption(argc, argv, "employees", s.employees);
  bench::TakeCountOption(argc, argv, "stations", s.stations);
  bench::TakeCountOption(argc, argv, "journal-events", s.journal_events);
  bench::TakeListOption(argc, argv, "delays-us", s.delays_us);
}

}  // namespace
}  // namespace ferrow

int main(int argc, char** argv) {
  using namespace ferrow;
  Setup s;
  ParseOwnOptions(argc, argv, s);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  if (!bench::FuseUsable()) return bench::kSkipped;
  const ScratchDir scratch("ferrow-clock-out-bench");
  s.dir = scratch.path();
  const std::filesystem::path backing = s.dir / "backing";
  WriteEmployeeDataSet(backing, 2 * s.employees);  // the first half punched, the rest journaled
  std::filesystem::create_directories(JournalDir(backing));
  for (std::size_t station = 0; station < s.stations; ++station) {
    WriteStationJournal(JournalFile(backing, StationName(station)), station,
                        s.journal_events / s.stations, s.employees);
  }
  const int code = bench::MeasureOnMount(backing, s.dir / "mount", [&s](bench::DelayMount& mount) {
    s.mount = &mount;
    Register(s);
    bench::TrafficReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter, s);
  });
  benchmark::Shutdown();
  return code;
}
