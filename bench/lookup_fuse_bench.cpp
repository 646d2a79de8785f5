// The station's lookup on a file system that behaves like a network drive: a FUSE passthrough
// mounted by this program that holds every read request it gets for a fixed delay (a round
// trip to the server) and lets the kernel drop the file's page cache at each open, as network
// clients do on open. Through the same mount it times, for 10,000 employees unless
// --employees=N says otherwise, at each delay of --delays-us=0,200:
//   - the station's missed lookup (every number field read), as an OK press runs it,
//   - the same lookup with the thread reads (as where the kernel refuses io_uring),
//   - one read of one number field at a time, as the lookup read before it kept reads in flight,
//   - the baseline: reading every whole record in order,
//   - a known employee near the end of the file, looked up by a station after one earlier
//     lookup,
// with the read requests and bytes each sends to the file system, then prints the ratio of
// each lookup to the baseline. Mounting needs /dev/fuse: without it, or where the mount is
// refused, the program says so and exits 77 (skipped, for CTest).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/delay_fs.h"
#include "bench/employee_data_set.h"
#include "ferrow/data/calendar.h"
#include "ferrow/data/employee_file.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/station/lookup.h"
#include "ferrow/station/punch.h"
#include "tests/support/fake_panel.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/simulated_clock.h"

namespace ferrow {
namespace {

using bench::DelayFs;
using bench::DelayMount;
using bench::Traffic;

constexpr std::string_view kMissingNumber = "ZZZZZ";
constexpr double kRatioTarget = 1.0;  // missed lookup against the whole-record read
constexpr double kRatioStretch = 0.5;
constexpr double kKnownRequestsTarget = 20;
constexpr long kTargetDelayUs = 200;

struct Setup {
  std::filesystem::path dir;
  std::size_t employees = 10000;
  std::vector<long> delays_us{0, kTargetDelayUs};
  DelayMount* mount = nullptr;
};

std::optional<EmployeeFile> OpenEmployees(const Setup& s, benchmark::State& state) {
  std::error_code ec;
  auto file =
      EmployeeFile::Open(s.mount->path() / kEmployeeFileName, EmployeeFile::Access::kReadWrite, ec);
  if (!file) state.SkipWithError(("cannot open the employee file: " + ec.message()).c_str());
  return file;
}

void StationMissedLookup(benchmark::State& state, const Setup& s) {
  s.mount->fs().delay_us = state.range(0);
  FakePanel panel;
  SimulatedClock clock;
  Station station(panel, clock, panel.waiter(), s.mount->path());
  const Traffic traffic(s.mount->fs());
  for (auto _ : state) {
    panel.TypeNumber(std::string(kMissingNumber));
    station.PunchTypedNumber();
  }
  traffic.Report(state);
  if (panel.status(1) != "Name not found. Try again")
    state.SkipWithError("the lookup did not miss");
}

void ThreadReadsMissedLookup(benchmark::State& state, const Setup& s) {
  s.mount->fs().delay_us = state.range(0);
  EmployeeLookup lookup({.allow_io_uring = false});
  Record buf{};
  const Traffic traffic(s.mount->fs());
  for (auto _ : state) {
    auto file = OpenEmployees(s, state);
    if (!file) return;
    if (lookup.Find(*file, kMissingNumber, buf).status != LookupStatus::kNotFound)
      state.SkipWithError("the lookup did not miss");
  }
  traffic.Report(state);
}

void OneReadAtATime(benchmark::State& state, const Setup& s) {
  s.mount->fs().delay_us = state.range(0);
  const Traffic traffic(s.mount->fs());
  NumberField field{};
  for (auto _ : state) {
    auto file = OpenEmployees(s, state);
    if (!file) return;
    for (std::size_t k = 0;; ++k) {
      const ByteRead r = file->ReadAt(k * kRecordSize + rec::kEmpnumber.offset, field);
      if (r.error || r.bytes < field.size()) break;
      if (NumberMatches(kMissingNumber, field)) state.SkipWithError("found the missing number");
    }
  }
  traffic.Report(state);
}

void WholeRecordBaseline(benchmark::State& state, const Setup& s) {
  s.mount->fs().delay_us = state.range(0);
  const Traffic traffic(s.mount->fs());
  Record buf{};
  for (auto _ : state) {
    auto file = OpenEmployees(s, state);
    if (!file) return;
    while (file->ReadNext(buf).status == ReadStatus::kRecord) {
      if (NumberMatches(kMissingNumber,
                        std::span(buf).subspan(rec::kEmpnumber.offset, rec::kEmpnumber.size)))
        state.SkipWithError("found the missing number");
    }
  }
  traffic.Report(state);
}

// A station that has made one lookup (a miss: it passed every record) looks up an employee
// near the end, who then punches; only that second lookup is timed and counted.
void KnownEmployee(benchmark::State& state, const Setup& s) {
  s.mount->fs().delay_us = state.range(0);
  DelayFs& fs = s.mount->fs();
  const std::string known = BenchEmployeeNumber(s.employees - 2);
  std::uint64_t requests = 0;
  std::uint64_t bytes = 0;
  int day = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FakePanel panel;
    // Each iteration on a day of its own, so that a free slot is always left.
    SimulatedClock clock(MakeReading(2026, 1 + (day / 28) % 12, 1 + day % 28, 8, 0));
    ++day;
    Station station(panel, clock, panel.waiter(), s.mount->path());
    panel.TypeNumber(std::string(kMissingNumber));
    station.PunchTypedNumber();
    const std::uint64_t requests_before = fs.read_requests;
    const std::uint64_t bytes_before = fs.read_bytes;
    panel.TypeNumber(known);
    state.ResumeTiming();
    station.PunchTypedNumber();
    state.PauseTiming();
    requests += fs.read_requests - requests_before;
    bytes += fs.read_bytes - bytes_before;
    if (panel.status(1) != "Employee " + known) state.SkipWithError("the employee was not found");
    state.ResumeTiming();
  }
  state.counters["requests"] =
      benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

using Body = void (*)(benchmark::State&, const Setup&);
struct Named {
  std::string_view name;
  Body body;
};
constexpr std::string_view kStation = "BM_StationMissedLookup";
constexpr std::string_view kThreads = "BM_ThreadReadsMissedLookup";
constexpr std::string_view kOneAtATime = "BM_OneReadAtATime";
constexpr std::string_view kBaseline = "BM_WholeRecordBaseline";
constexpr std::string_view kKnown = "BM_KnownEmployee";
const Named kBenchmarks[] = {
    {kStation, StationMissedLookup}, {kThreads, ThreadReadsMissedLookup},
    {kOneAtATime, OneReadAtATime},   {kBaseline, WholeRecordBaseline},
    {kKnown, KnownEmployee},
};

void Register(const Setup& s) {
  for (const Named& b : kBenchmarks) {
    auto* registered = benchmark::RegisterBenchmark(
        b.name.data(), [&s, body = b.body](benchmark::State& st) { body(st, s); });
    for (const long delay : s.delays_us) registered->Arg(delay);
    registered->ArgName("delay_us")->UseRealTime()->Unit(benchmark::kMillisecond);
  }
}

void PrintSummary(const bench::TrafficReporter& reporter, const Setup& s) {
  std::printf(
      "\n%zu employees, employee file %.1f MB, FUSE mount with the page cache dropped at "
      "each open\n",
      s.employees, static_cast<double>(s.employees * kRecordSize) / 1e6);
  for (const long delay : s.delays_us) {
    const std::string arg = "delay_us:" + std::to_string(delay);
    auto find = [&](std::string_view name) { return reporter.Find(name, arg); };
    const auto* baseline = find(kBaseline);
    if (baseline == nullptr || baseline->seconds <= 0) continue;
    std::printf("\n%ld us per read request:\n", delay);
    for (const std::string_view name : {kStation, kThreads, kOneAtATime, kBaseline, kKnown}) {
      const auto* r = find(name);
      if (r == nullptr) continue;
      std::printf("  %-28s %9.2f ms %8.0f requests %12.0f bytes  ratio %.3f\n", name.data(),
                  r->seconds * 1e3, r->requests, r->bytes, r->seconds / baseline->seconds);
    }
    const auto* station = find(kStation);
    const auto* known = find(kKnown);
    if (delay != kTargetDelayUs || station == nullptr || known == nullptr) continue;
    const double ratio = station->seconds / baseline->seconds;
    std::printf(
        "targets: missed lookup at most %.1f of the whole-record read %s (stretch %.1f %s);"
        " known employee at most %.0f requests %s\n",
        kRatioTarget, ratio <= kRatioTarget ? "met" : "MISSED", kRatioStretch,
        ratio <= kRatioStretch ? "met" : "missed", kKnownRequestsTarget,
        known->requests <= kKnownRequestsTarget ? "met" : "MISSED");
  }
  std::fflush(stdout);
}

// Takes this benchmark's own options (--employees=N, --delays-us=A,B) out of argv.
void ParseOwnOptions(int& argc, char** argv, Setup& s) {
  bench::TakeCountOption(argc, argv, "employees", s.employees);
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
  const ScratchDir scratch("ferrow-fuse-bench");
  s.dir = scratch.path();
  WriteEmployeeDataSet(s.dir / "backing", s.employees);
  const int code =
      bench::MeasureOnMount(s.dir / "backing", s.dir / "mount", [&s](DelayMount& mount) {
        s.mount = &mount;
        Register(s);
        bench::TrafficReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        PrintSummary(reporter, s);
      });
  benchmark::Shutdown();
  return code;
}
