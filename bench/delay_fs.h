// A file system that behaves like a network drive, for the benchmarks: a FUSE passthrough
// mounted by the benchmark itself that holds every read request it gets for a fixed delay (a
// round trip to the server) and lets the kernel drop a file's page cache at each open, as
// network clients do on open. It counts the read requests and bytes it serves.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>

struct fuse;

namespace ferrow::bench {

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

}  // namespace ferrow::bench
