// A station's PIN check: verifying a PIN against its Argon2id hash as the pins file keeps it,
// with the right PIN and with a wrong one. The summary prints the seconds of a check against
// the quarter of a second a worker may wait for it (a ratio of at most 1.00 meets it), and the
// wrong PIN's time against the right one's (near 1.00: a wrong PIN is refused no sooner, so its
// time tells nothing of how close it came).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "ferrow/data/pins.h"

namespace ferrow {
namespace {

constexpr double kBudgetSeconds = 0.25;
constexpr char kRight[] = "pin check, right PIN";
constexpr char kWrong[] = "pin check, wrong PIN";

void Check(benchmark::State& state, const std::string& hash, const char* pin, bool expected) {
  for (auto _ : state) {
    if (PinMatches(hash, pin) != expected) state.SkipWithError("the check gave the wrong answer");
  }
}

}  // namespace
}  // namespace ferrow

int main(int argc, char** argv) {
  using namespace ferrow;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  const std::optional<std::string> hash = HashPin("4711");
  if (!hash) {
    std::fprintf(stderr, "bench_pin: cannot hash a PIN\n");
    return 1;
  }
  benchmark::RegisterBenchmark(kRight,
                               [&](benchmark::State& st) { Check(st, *hash, "4711", true); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kWrong,
                               [&](benchmark::State& st) { Check(st, *hash, "4712", false); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  bench::SecondsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double right = reporter.seconds[kRight];
  const double wrong = reporter.seconds[kWrong];
  if (right <= 0 || wrong <= 0) {
    std::fprintf(stderr, "bench_pin: a check gave the wrong answer\n");
    return 1;
  }
  std::printf(
      "\nPIN check %.3f s, budget %.2f s: ratio %.2f (met at 1.00 or less); wrong/right %.2f\n",
      right, kBudgetSeconds, right / kBudgetSeconds, wrong / right);
  std::fflush(stdout);
  return 0;
}
