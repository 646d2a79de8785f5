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
#define FUSE_USE_VERSION 312
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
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

constexpr int kSkipped = 77;  // CTest's SKIP_RETURN_CODE: nothing was measured
constexpr std::string_view kMissingNumber = "ZZZZZ";
constexpr double kRatioTarget = 1.0;  // missed lookup against the whole-record read
constexpr double kRatioStretch = 0.5;
constexpr double kKnownRequestsTarget = 20;
constexpr long kTargetDelayUs = 200;
constexpr long kNanosPerMicro = 1000;
constexpr long kNanosPerSecond = 1000000000;
// Requests the kernel keeps in flight to the file system in the background (readahead); a
// network client keeps dozens of requests outstanding to its server.
constexpr unsigned kMaxBackground = 64;
constexpr int kServerThreads = 64;

// The passthrough: every path is the same path below `backing`.
struct DelayFs {
  std::filesystem::path backing;
  std::atomic<long> delay_us{0};
  std::atomic<std::uint64_t> read_requests{0};
  std::atomic<std::uint64_t> read_bytes{0};
};

DelayFs& Fs() { return *static_cast<DelayFs*>(fuse_get_context()->private_data); }

std::string Backing(const char* path) { return (Fs().backing.string() + path); }

int Errno() { return -errno; }

void* FsInit(fuse_conn_info* conn, fuse_config* cfg) {
  cfg->kernel_cache = 0;  // the page cache is dropped at every open
  cfg->direct_io = 0;     // but reads go through it, with the kernel's readahead
  cfg->auto_cache = 0;
  conn->max_background = kMaxBackground;
  conn->congestion_threshold = kMaxBackground * 3 / 4;
  return fuse_get_context()->private_data;
}

int FsGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
  const int rc =
      fi != nullptr ? ::fstat(static_cast<int>(fi->fh), st) : ::lstat(Backing(path).c_str(), st);
  return rc == 0 ? 0 : Errno();
}

int FsOpen(const char* path, fuse_file_info* fi) {
  const int fd = ::open(Backing(path).c_str(), fi->flags & ~(O_CREAT | O_EXCL | O_TRUNC));
  if (fd < 0) return Errno();
  fi->fh = static_cast<std::uint64_t>(fd);
  fi->keep_cache = 0;
  return 0;
}

// Holds the request until `delay` after it arrived, as a round trip would.
void WaitOutTheDelay(const timespec& arrived) {
  const long delay_ns = Fs().delay_us.load() * kNanosPerMicro;
  if (delay_ns == 0) return;
  timespec until = arrived;
  until.tv_nsec += delay_ns;
  until.tv_sec += until.tv_nsec / kNanosPerSecond;
  until.tv_nsec %= kNanosPerSecond;
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

int FsRead(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  timespec arrived{};
  ::clock_gettime(CLOCK_MONOTONIC, &arrived);
  const ssize_t n = ::pread(static_cast<int>(fi->fh), buf, size, offset);
  const int rc = n < 0 ? Errno() : static_cast<int>(n);
  Fs().read_requests.fetch_add(1);
  Fs().read_bytes.fetch_add(n < 0 ? 0 : static_cast<std::uint64_t>(n));
  WaitOutTheDelay(arrived);
  return rc;
}

int FsWrite(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buf, size, offset);
  return n < 0 ? Errno() : static_cast<int>(n);
}

int FsFsync(const char*, int datasync, fuse_file_info* fi) {
  const int fd = static_cast<int>(fi->fh);
  return (datasync != 0 ? ::fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : Errno();
}

int FsRelease(const char*, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  return 0;
}

int FsStatfs(const char* path, struct statvfs* st) {
  return ::statvfs(Backing(path).c_str(), st) == 0 ? 0 : Errno();
}

fuse_operations Operations() {
  fuse_operations ops{};
  ops.init = FsInit;
  ops.getattr = FsGetattr;
  ops.open = FsOpen;
  ops.read = FsRead;
  ops.write = FsWrite;
  ops.fsync = FsFsync;
  ops.release = FsRelease;
  ops.statfs = FsStatfs;
  return ops;
}

// The mount, served by a pool of threads (the server answers requests side by side).
class DelayMount {
 public:
  DelayMount(std::filesystem::path backing, std::filesystem::path at) : at_(std::move(at)) {
    fs_.backing = std::move(backing);
    std::filesystem::create_directories(at_);
    const char* argv[] = {"ferrow-delay-fs", "-o", "fsname=ferrow-delay-fs,subtype=delay"};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    const fuse_operations ops = Operations();
    fuse_ = fuse_new(&args, &ops, sizeof ops, &fs_);
    if (fuse_ == nullptr) return;
    if (fuse_mount(fuse_, at_.c_str()) != 0) {
      fuse_destroy(fuse_);
      fuse_ = nullptr;
      return;
    }
    server_ = std::thread([this] {
      // Exact delays: no timer slack for the serving threads (they inherit it).
      ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
      fuse_loop_config* config = fuse_loop_cfg_create();
      fuse_loop_cfg_set_max_threads(config, kServerThreads);
      fuse_loop_cfg_set_idle_threads(config, kServerThreads);
      fuse_loop_mt(fuse_, config);
      fuse_loop_cfg_destroy(config);
    });
  }
  DelayMount(const DelayMount&) = delete;
  DelayMount& operator=(const DelayMount&) = delete;
  ~DelayMount() {
    if (fuse_ == nullptr) return;
    fuse_exit(fuse_);
    fuse_unmount(fuse_);
    server_.join();
    fuse_destroy(fuse_);
  }

  bool mounted() const { return fuse_ != nullptr; }
  const std::filesystem::path& path() const { return at_; }
  DelayFs& fs() { return fs_; }

 private:
  DelayFs fs_;
  std::filesystem::path at_;
  fuse* fuse_ = nullptr;
  std::thread server_;
};

struct Setup {
  std::filesystem::path dir;
  std::size_t employees = 10000;
  std::vector<long> delays_us{0, kTargetDelayUs};
  DelayMount* mount = nullptr;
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

class SummaryReporter : public benchmark::ConsoleReporter {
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
      Result& r = results[run.run_name.function_name][run.run_name.args];
      r.seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      if (auto it = run.counters.find("requests"); it != run.counters.end())
        r.requests = it->second.value;
      if (auto it = run.counters.find("bytes"); it != run.counters.end())
        r.bytes = it->second.value;
    }
  }
  // By function name, then by argument text ("delay_us:200").
  std::map<std::string, std::map<std::string, Result>> results;
};

void PrintSummary(const SummaryReporter& reporter, const Setup& s) {
  std::printf(
      "\n%zu employees, employee file %.1f MB, FUSE mount with the page cache dropped at "
      "each open\n",
      s.employees, static_cast<double>(s.employees * kRecordSize) / 1e6);
  for (const long delay : s.delays_us) {
    const std::string arg = "delay_us:" + std::to_string(delay);
    auto find = [&](std::string_view name) -> const SummaryReporter::Result* {
      const auto f = reporter.results.find(std::string(name));
      if (f == reporter.results.end()) return nullptr;
      const auto a = f->second.find(arg);
      return a == f->second.end() ? nullptr : &a->second;
    };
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

std::vector<long> ParseList(std::string_view list) {
  std::vector<long> values;
  while (!list.empty()) {
    const std::size_t comma = std::min(list.find(','), list.size());
    long v = 0;
    std::from_chars(list.data(), list.data() + comma, v);
    values.push_back(v);
    list.remove_prefix(std::min(comma + 1, list.size()));
  }
  return values;
}

// Takes this benchmark's own options (--employees=N, --delays-us=A,B) out of argv.
void ParseOwnOptions(int& argc, char** argv, Setup& s) {
  bench::TakeCountOption(argc, argv, "employees", s.employees);
  constexpr std::string_view kDelays = "--delays-us=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kDelays)) {
      s.delays_us = ParseList(arg.substr(kDelays.size()));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
}

}  // namespace
}  // namespace ferrow

int main(int argc, char** argv) {
  using namespace ferrow;
  Setup s;
  ParseOwnOptions(argc, argv, s);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    std::printf("skipped: /dev/fuse is missing or not usable here (%s)\n", std::strerror(errno));
    return kSkipped;
  }
  bool skipped = false;
  const ScratchDir scratch("ferrow-fuse-bench");
  s.dir = scratch.path();
  WriteEmployeeDataSet(s.dir / "backing", s.employees);
  {
    DelayMount mount(s.dir / "backing", s.dir / "mount");
    if (!mount.mounted()) {
      std::printf("skipped: the FUSE file system could not be mounted\n");
      skipped = true;
    } else {
      s.mount = &mount;
      Register(s);
      SummaryReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      PrintSummary(reporter, s);
    }
  }
  benchmark::Shutdown();
  return skipped ? kSkipped : 0;
}
