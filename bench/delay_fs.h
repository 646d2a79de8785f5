// A file system that behaves like a network drive, for the benchmarks: a FUSE passthrough
// mounted by the benchmark itself that holds every read request it gets for a fixed delay (a
// round trip to the server) and lets the kernel drop a file's page cache at each open, as
// network clients do on open. It counts the read requests and bytes it serves, and a reporter
// keeps them per benchmark for the summary.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct fuse;

namespace ferrow::bench {

// CTest's SKIP_RETURN_CODE: nothing was measured.
inline constexpr int kSkipped = 77;

// The passthrough: every path is the same path below `backing`.
struct DelayFs {
  std::filesystem::path backing;
  std::atomic<long> delay_us{0};
  std::atomic<std::uint64_t> read_requests{0};
  std::atomic<std::uint64_t> read_bytes{0};
};

// The mount of `backing` at `at`, served by a pool of threads (the server answers requests side
// by side); unmounted when destroyed. mounted() is false where FUSE is refused.
class DelayMount {
 public:
  DelayMount(std::filesystem::path backing, std::filesystem::path at);
  DelayMount(const DelayMount&) = delete;
  DelayMount& operator=(const DelayMount&) = delete;
  ~DelayMount();

  bool mounted() const { return fuse_ != nullptr; }
  const std::filesystem::path& path() const { return at_; }
  DelayFs& fs() { return fs_; }

 private:
  DelayFs fs_;
  std::filesystem::path at_;
  fuse* fuse_ = nullptr;
  std::thread server_;
};

// Whether /dev/fuse can be used here; says why not when it cannot.
bool FuseUsable();

// Mounts `backing` at `at` and runs `measure` on the mount: 0, or kSkipped (said) where the
// mount is refused.
int MeasureOnMount(const std::filesystem::path& backing, const std::filesystem::path& at,
                   const std::function<void(DelayMount&)>& measure);

// Counts what the file system served during one benchmark, per iteration.
class Traffic {
 public:
  explicit Traffic(DelayFs& fs) : fs_(fs), requests_(fs.read_requests), bytes_(fs.read_bytes) {}
  void Report(benchmark::State& state) const {
    state.counters["requests"] = benchmark::Counter(
        static_cast<double>(fs_.read_requests - requests_), benchmark::Counter::kAvgIterations);
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(fs_.read_bytes - bytes_),
                                                 benchmark::Counter::kAvgIterations);
  }

 private:
  DelayFs& fs_;
  std::uint64_t requests_;
  std::uint64_t bytes_;
};

// The console's report, plus each run's time and the traffic Traffic counted, per iteration.
class TrafficReporter : public benchmark::ConsoleReporter {
 public:
  struct Result {
    double seconds = 0;
    double requests = 0;
    double bytes = 0;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      Result& r = results_[run.run_name.function_name][run.run_name.args];
      r.seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      if (auto it = run.counters.find("requests"); it != run.counters.end())
        r.requests = it->second.value;
      if (auto it = run.counters.find("bytes"); it != run.counters.end())
        r.bytes = it->second.value;
    }
  }
  // The benchmark `name` at the argument text `args` ("delay_us:200"); nullptr where it did
  // not run, or failed.
  const Result* Find(std::string_view name, const std::string& args) const {
    const auto f = results_.find(std::string(name));
    if (f == results_.end()) return nullptr;
    const auto a = f->second.find(args);
    return a == f->second.end() ? nullptr : &a->second;
  }

 private:
  std::map<std::string, std::map<std::string, Result>> results_;  // by name, then argument
};

}  // namespace ferrow::bench
