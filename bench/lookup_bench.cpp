// The station's lookup of an employee number that is not in the file (every record is looked
// at), against a baseline that reads every whole record as a plain scan would. The file holds
// 10,000 employees (about 223 MB) unless --employees=N says otherwise, is written to a scratch
// directory under TMPDIR (removed afterwards) and is read once before timing so that both runs find
// it in the page cache. Bytes read are taken from the kernel's count for this process
// (/proc/self/io, rchar), so they include everything each way reads (the lookup reads cached
// fields with preadv2, which it counts; io_uring's reads, for pages not cached, it does not). After
// the runs the program prints the ratio of the times and the bytes per lookup.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/employee_data_set.h"
#include "ferrow/data/calendar.h"
#include "ferrow/data/employee_file.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/station/punch.h"
#include "tests/support/fake_panel.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/simulated_clock.h"

namespace ferrow {
namespace {

constexpr std::string_view kMissingNumber = "ZZZZZ";
constexpr double kBytesTarget = 0.01;  // of the file, per lookup
constexpr double kTimeTarget = 0.25;   // of the baseline's time

struct Setup {
  std::filesystem::path dir;
  std::size_t employees = 10000;
  std::uint64_t file_bytes = 0;
};

// Bytes this process has read through system calls so far; 0 where the kernel does not say.
std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

void CountBytes(benchmark::State& state, std::uint64_t before) {
  state.counters["bytes_per_lookup"] = benchmark::Counter(
      static_cast<double>(BytesReadSoFar() - before), benchmark::Counter::kAvgIterations);
}

// The station's own lookup, as an OK press runs it: both files opened, the number fields
// scanned, "Name not found. Try again" shown.
void StationLookup(benchmark::State& state, const Setup& setup) {
  FakePanel panel;
  SimulatedClock clock;
  Station station(panel, clock, panel.waiter(), setup.dir);
  const std::uint64_t before = BytesReadSoFar();
  for (auto _ : state) {
    panel.ClearEvents();
    panel.TypeNumber(std::string(kMissingNumber));
    station.PunchTypedNumber();
  }
  CountBytes(state, before);
  if (panel.status(1) != "Name not found. Try again")
    state.SkipWithError("the lookup did not miss");
}

// A scan that reads every whole record into a buffer and compares its number.
void WholeRecordBaseline(benchmark::State& state, const Setup& setup) {
  Record buf{};
  const std::uint64_t before = BytesReadSoFar();
  std::size_t matches = 0;
  for (auto _ : state) {
    std::error_code ec;
    auto file =
        EmployeeFile::Open(setup.dir / kEmployeeFileName, EmployeeFile::Access::kReadWrite, ec);
    if (!file) {
      state.SkipWithError("cannot open the employee file");
      return;
    }
    while (file->ReadNext(buf).status == ReadStatus::kRecord) {
      if (NumberMatches(kMissingNumber,
                        std::span(buf).subspan(rec::kEmpnumber.offset, rec::kEmpnumber.size)))
        ++matches;
    }
    benchmark::DoNotOptimize(matches);
  }
  CountBytes(state, before);
  if (matches != 0) state.SkipWithError("the baseline found the missing number");
}

constexpr std::string_view kStationName = "BM_StationLookup";
constexpr std::string_view kBaselineName = "BM_WholeRecordBaseline";

void Register(const Setup& s) {
  benchmark::RegisterBenchmark(kStationName.data(),
                               [&s](benchmark::State& st) { StationLookup(st, s); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kBaselineName.data(),
                               [&s](benchmark::State& st) { WholeRecordBaseline(st, s); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

// Keeps each benchmark's time per iteration and bytes per lookup for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  struct Result {
    double seconds = 0;
    double bytes = 0;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      Result& r = results[run.run_name.function_name];
      r.seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      if (auto it = run.counters.find("bytes_per_lookup"); it != run.counters.end())
        r.bytes = it->second.value;
    }
  }
  std::map<std::string, Result> results;
};

int PrintSummary(const SummaryReporter& reporter, const Setup& s) {
  const auto station = reporter.results.find(std::string(kStationName));
  const auto baseline = reporter.results.find(std::string(kBaselineName));
  if (station == reporter.results.end() || baseline == reporter.results.end()) return 0;
  const double file = static_cast<double>(s.file_bytes);
  const double ratio = station->second.seconds / baseline->second.seconds;
  const double share = station->second.bytes / file;
  std::printf("\n%zu employees, employee file %.1f MB\n", s.employees, file / 1e6);
  std::printf("bytes read per lookup: station %.0f (%.4f%% of the file), baseline %.0f (%.1f%%)\n",
              station->second.bytes, 100 * share, baseline->second.bytes,
              100 * baseline->second.bytes / file);
  std::printf("time per lookup: station %.3f ms, baseline %.3f ms, ratio %.3f\n",
              station->second.seconds * 1e3, baseline->second.seconds * 1e3, ratio);
  const bool bytes_met = station->second.bytes > 0 && share < kBytesTarget;
  std::printf("targets: bytes under %.0f%% of the file %s; time at most %.2f of the baseline %s\n",
              100 * kBytesTarget, bytes_met ? "met" : "MISSED", kTimeTarget,
              ratio <= kTimeTarget ? "met" : "MISSED");
  std::fflush(stdout);
  return 0;
}

}  // namespace
}  // namespace ferrow

int main(int argc, char** argv) {
  using namespace ferrow;
  Setup s;
  ferrow::bench::TakeCountOption(argc, argv, "employees", s.employees);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  const ScratchDir scratch("ferrow-lookup-bench");
  s.dir = scratch.path();

  WriteEmployeeDataSet(s.dir, s.employees);
  s.file_bytes = s.employees * kRecordSize;
  ferrow::bench::WarmPageCache(s.dir / kEmployeeFileName);
  Register(s);

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const int rc = PrintSummary(reporter, s);
  benchmark::Shutdown();
  return rc;
}
