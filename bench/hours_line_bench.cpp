// The hours line a clock-out shows with the journal on, after a year of a busy site: 400,000
// events (--events=N) in 8 stations' files (--files=N), each employee a shift a day at the station
// of their number. The line reads each file's end back to its ISO week (journal_hours.h); the
// baseline, in the same run, reads the whole journal as `ferrow-admin report` does. Both give the
// same line (the program fails when they differ); the summary prints time and bytes read per
// clock-out and the ratios. The files live in a scratch directory under TMPDIR and are read once
// before timing, so that both find them in the page cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "ferrow/data/calendar.h"
#include "ferrow/journal/journal.h"
#include "ferrow/journal/journal_log.h"
#include "ferrow/journal/journal_report.h"
#include "ferrow/station/journal_hours.h"
#include "tests/support/scratch_dir.h"

namespace ferrow {
namespace {

constexpr int kDaysOfJournal = 365;
constexpr int kInHour = 7;
constexpr int kShiftHours = 8;
constexpr char kMeasured[] = "0";  // the employee whose clock-out is measured

struct Setup {
  std::filesystem::path data_dir;
  std::size_t events = 400'000;
  std::size_t files = 8;
  ClockReading clock_out;  // the measured employee's last one
  std::uint64_t journal_bytes = 0;
};

ClockReading ReadingOf(std::chrono::sys_days date, int hour, int minute) {
  const std::chrono::year_month_day ymd{date};
  return MakeReading(static_cast<int>(ymd.year()), static_cast<int>(unsigned{ymd.month()}),
                     static_cast<int>(unsigned{ymd.day()}), hour, minute);
}

// One station's file: every day the clock-ins of its employees, then their clock-outs, each
// employee's shift 8 hours from a minute of their own, the chain unbroken.
void WriteStation(const std::filesystem::path& file, const std::string& by, std::size_t station,
                  std::size_t files, std::size_t employees, std::chrono::sys_days first_day) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::string previous(kGenesisHash);
  std::uint64_t seq = 0;
  auto write = [&](nlohmann::ordered_json e) {
    std::string line = e.dump();
    line.pop_back();
    const std::string hash = ChainHash(previous, line);
    out << line << ",\"hash\":\"" << hash << "\"}\n";
    previous = hash;
  };
  for (int d = 0; d < kDaysOfJournal; ++d) {
    const std::chrono::sys_days date = first_day + std::chrono::days{d};
    for (const bool in : {true, false}) {
      for (std::size_t e = station; e < employees; e += files) {
        const int minute = static_cast<int>(e % 60);
        const int hour = in ? kInHour : kInHour + kShiftHours;
        nlohmann::ordered_json j = {{"seq", ++seq},
                                    {"at", FormatAt(ReadingOf(date, hour, minute))},
                                    {"by", by},
                                    {"event", in ? "clock-in" : "clock-out"},
                                    {"number", std::to_string(e)},
                                    {"record", e}};
        if (in) {
          j["zone"] = 1;
          j["in"] = StoredTime(kInHour, minute * 100 / 60);
        } else {
          j["day"] = admin::DayNumber(std::chrono::year_month_day{date});
          j["slot"] = 0;
          j["in"] = StoredTime(kInHour, minute * 100 / 60);
          j["out"] = StoredTime(kInHour + kShiftHours, minute * 100 / 60);
          j["zone"] = 1;
        }
        write(std::move(j));
      }
    }
  }
}

// What the station did before it read only the journal's end: the whole journal, every clock-out
// of the week summed.
std::optional<std::string> WholeJournalHoursText(const Setup& s) {
  const admin::Date day = WorkDateOf(s.clock_out);
  const admin::JournalShifts read =
      admin::ReadJournalShifts(s.data_dir, admin::WeekStart(day), day);
  if (!read.faults.empty()) return std::nullopt;
  int today = 0;
  int week = 0;
  for (const admin::JournalShift& shift : read.shifts) {
    if (shift.number != kMeasured) continue;
    week += shift.hundredths;
    if (shift.work_date == day) today += shift.hundredths;
  }
  return HoursLineText(today, week);
}

void HoursLine(benchmark::State& state, const Setup& s, const std::string& expected) {
  admin::JournalReadCost cost;
  for (auto _ : state) {
    cost = {};
    const std::optional<std::string> line =
        JournalHoursText(s.data_dir, kMeasured, s.clock_out, &cost);
    if (!line || *line != expected) state.SkipWithError("not the whole journal's hours line");
  }
  state.counters["bytes_read"] = static_cast<double>(cost.bytes_read);
}

void WholeJournalBaseline(benchmark::State& state, const Setup& s, const std::string& expected) {
  for (auto _ : state) {
    if (WholeJournalHoursText(s) != expected) state.SkipWithError("the whole journal changed");
  }
  state.counters["bytes_read"] = static_cast<double>(s.journal_bytes);
}

constexpr std::string_view kTail = "BM_HoursLine";
constexpr std::string_view kWhole = "BM_WholeJournalBaseline";

}  // namespace
}  // namespace ferrow

int main(int argc, char** argv) {
  using namespace ferrow;
  Setup s;
  bench::TakeCountOption(argc, argv, "events", s.events);
  bench::TakeCountOption(argc, argv, "files", s.files);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  if (s.files == 0) return 2;
  const ScratchDir scratch("ferrow-hours-line-bench");
  s.data_dir = scratch.path();
  std::filesystem::create_directories(JournalDir(s.data_dir));

  const std::size_t employees = std::max<std::size_t>(1, s.events / (2 * kDaysOfJournal));
  const std::chrono::sys_days first_day{std::chrono::year{2026} / 1 / 1};
  for (std::size_t f = 0; f < s.files; ++f) {
    const std::string by = "station" + std::to_string(f);
    WriteStation(JournalFile(s.data_dir, by), by, f, s.files, employees, first_day);
    bench::WarmPageCache(JournalFile(s.data_dir, by));
    s.journal_bytes += std::filesystem::file_size(JournalFile(s.data_dir, by));
  }
  s.clock_out =
      ReadingOf(first_day + std::chrono::days{kDaysOfJournal - 1}, kInHour + kShiftHours, 0);
  const std::optional<std::string> expected = WholeJournalHoursText(s);
  if (!expected) {
    std::fprintf(stderr, "the journal written holds faults\n");
    return 1;
  }

  benchmark::RegisterBenchmark(kTail.data(),
                               [&](benchmark::State& st) { HoursLine(st, s, *expected); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      kWhole.data(), [&](benchmark::State& st) { WholeJournalBaseline(st, s, *expected); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);

  bench::SecondsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  admin::JournalReadCost cost;
  const bool same = JournalHoursText(s.data_dir, kMeasured, s.clock_out, &cost) == expected;
  const auto at = [&](std::string_view name) {
    const auto it = reporter.seconds.find(std::string(name));
    return it == reporter.seconds.end() ? 0.0 : it->second;
  };
  if (at(kTail) > 0 && at(kWhole) > 0) {
    std::printf(
        "\nhours line after %zu events in %zu files (\"%s\"): %.2f ms and %.0f kB read per "
        "clock-out; whole journal %.2f ms and %.0f kB; time ratio %.4f, bytes ratio %.4f\n",
        s.events, s.files, expected->c_str(), at(kTail) * 1e3,
        static_cast<double>(cost.bytes_read) / 1024, at(kWhole) * 1e3,
        static_cast<double>(s.journal_bytes) / 1024, at(kTail) / at(kWhole),
        static_cast<double>(cost.bytes_read) / static_cast<double>(s.journal_bytes));
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  return same ? 0 : 1;
}
