// Copying a distribution's worth of files as the installer copies a disk (CopyAllDisks: the
// directory search, CopyOneFile through the host DOS layer with its temporary name and
// rename, the copy box's bar, the screen shown as it goes, each frame turned into the bytes
// a terminal would get, and the flush of the target drive at the end) against cp copying
// the same files followed by a syncfs of its target, in the same run. As a reference, the
// same pair without the flush: the installer through a host layer whose flush does nothing
// (here only), and cp alone. The file set is one large file and 500 small ones, 256 MB in
// all unless --megabytes=N and --small-files=N say otherwise; it is written to a scratch
// directory under TMPDIR (removed afterwards) and read once before timing, so that every
// way reads from the page cache. Every iteration copies into an empty directory; removing
// the last copies and writing them out is left out of the timing. The four ways run in
// rounds, once each per round, the one of each pair that goes first alternating, so that a
// spell of load on the shared machine falls on all alike; a first round warms up and is not
// counted (15 rounds are, unless --rounds=N says otherwise). Each round gives one ratio per
// pair, and the program prints the least, median and greatest of them and the median
// throughputs; the target is judged on the pair with the flush, as the installer ships.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "common/waiter.h"
#include "installer/copying.h"
#include "installer/dos/drive_table.h"
#include "installer/dos/host_dos.h"
#include "installer/screen/terminal.h"
#include "installer/screen/toolkit.h"
#include "installer/services/filecopy.h"
#include "tests/support/scratch_dir.h"

extern char** environ;

namespace installer::services {
namespace {

namespace fs = std::filesystem;

constexpr double kThroughputTarget = 0.9;  // of cp's
constexpr std::size_t kMegabyte = 1024 * 1024;

struct Setup {
  fs::path dir;
  std::size_t megabytes = 256;
  std::size_t small_files = 500;
  std::size_t rounds = 15;         // counted, after the warm-up round
  std::vector<std::string> names;  // 8.3 names, the large file first
  std::uint64_t total_bytes = 0;
};

fs::path SourceDir(const Setup& s) { return s.dir / "src"; }
fs::path OursDir(const Setup& s) { return s.dir / "ours"; }
// The installer's target directory on drive C (OursDir).
constexpr const char* kTargetDir = "APPS";
fs::path CpDir(const Setup& s) { return s.dir / "cp"; }

void WriteFile(const fs::path& path, std::size_t size, std::mt19937& random) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> chunk(std::min(size, kMegabyte));
  for (char& c : chunk) c = static_cast<char>(random());
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, chunk.size());
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// Small files of 1 to 31 KB (16 KB on average); the large file takes the rest.
void WriteFileSet(Setup& s) {
  fs::create_directories(SourceDir(s));
  std::mt19937 random(1);
  std::vector<std::size_t> sizes;
  std::uint64_t small_total = 0;
  for (std::size_t i = 0; i < s.small_files; ++i) {
    sizes.push_back(1024 * (1 + i % 31) + i % 1000);
    small_total += sizes.back();
  }
  const std::uint64_t total = s.megabytes * kMegabyte;
  const std::size_t large = total > small_total ? total - small_total : kMegabyte;
  s.names.push_back("BIG.DAT");
  WriteFile(SourceDir(s) / s.names.back(), large, random);
  s.total_bytes = large;
  for (std::size_t i = 0; i < s.small_files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%05zu.DAT", i);
    s.names.push_back(name);
    WriteFile(SourceDir(s) / name, sizes[i], random);
    s.total_bytes += sizes[i];
  }
}

void WarmPageCache(const Setup& s) {
  std::vector<char> chunk(kMegabyte);
  for (const std::string& name : s.names) {
    std::ifstream in(SourceDir(s) / name, std::ios::binary);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    }
  }
}

// An empty target directory, the last copies gone and on disk before the clock runs.
void EmptyTarget(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  ::sync();
}

bool SameSizes(const Setup& s, const fs::path& dir) {
  for (const std::string& name : s.names) {
    std::error_code ec;
    if (fs::file_size(dir / name, ec) != fs::file_size(SourceDir(s) / name)) return false;
  }
  return true;
}

// A terminal that takes each frame as the ANSI text a real one would be sent, and no keys:
// a copy that fails asks for one, and the run stops.
class FramesAsText : public screen::ScreenBackend {
 public:
  void Present(const screen::ScreenModel& model) override {
    bytes_ += screen::FrameAsAnsi(model, screen::TerminalColors::k16).size();
    ++frames_;
  }
  int ReadKey() override { throw std::runtime_error("a copy failed and its message waits"); }
  void StartTone(int) override {}
  void StopTone() override {}
  bool IsColorDisplay() const override { return true; }
  screen::TerminalSize Size() const override { return {}; }
  void Suspend(const screen::ScreenModel&) override {}
  void Resume(const screen::ScreenModel&) override {}
  std::size_t frames() const { return frames_; }

 private:
  std::size_t bytes_ = 0;
  std::size_t frames_ = 0;
};

// Whether a way ends by writing its copies out to the disk.
enum class Flush { kYes, kNo };

// The host layer with a flush that does nothing: the installer's copy alone, for reference.
class UnflushedHostDos : public dos::HostDos {
 public:
  using HostDos::HostDos;
  int FlushDrive(int /*drive*/) override { return dos::kErrorNone; }
};

// The installer's way: drive A holds the file set, C the target directory.
void CopyDiskAsTheInstaller(benchmark::State& state, const Setup& s, Flush flush) {
  std::string table =
      "A: fixed " + SourceDir(s).string() + "\nC: fixed " + OursDir(s).string() + "\n";
  dos::ParsedDriveTable parsed = dos::ParseDriveTable(table);
  if (!parsed.table) {
    state.SkipWithError(parsed.error.message.c_str());
    return;
  }
  std::unique_ptr<dos::HostDos> host =
      flush == Flush::kYes
          ? std::make_unique<dos::HostDos>(std::move(*parsed.table), s.dir.string())
          : std::make_unique<UnflushedHostDos>(std::move(*parsed.table), s.dir.string());
  FramesAsText terminal;
  waiting::HostWaiter waiter;  // the installer's own: screen updates paced in real time
  screen::Toolkit toolkit(terminal, waiter);
  InstallSession session;
  session.SourceDrive = 'A';
  session.TargetDrive = 'C';
  session.DiskCount = 1;
  session.InstallDescription.TargetDir = kTargetDir;
  for (auto _ : state) {
    state.PauseTiming();
    EmptyTarget(OursDir(s));
    state.ResumeTiming();
    try {
      if (!CopyAllDisks(toolkit, *host, session).Complete()) {
        state.SkipWithError("the copy is incomplete");
        return;
      }
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.total_bytes));
  state.counters["frames"] =
      static_cast<double>(terminal.frames()) /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  if (!SameSizes(s, OursDir(s) / kTargetDir)) {
    state.SkipWithError("the copies differ from the sources");
  }
}

// What `sync -f` of the directory does: writes out the file system that holds it.
bool SyncFileSystem(const fs::path& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = syncfs(fd) == 0;
  close(fd);
  return synced;
}

// cp with its defaults, run once for the whole set, as a user would; with the flush, the
// file system of its target written out after it.
void CpBaseline(benchmark::State& state, const Setup& s, Flush flush) {
  std::vector<std::string> args{"cp", "--"};
  for (const std::string& name : s.names) args.push_back((SourceDir(s) / name).string());
  args.push_back(CpDir(s).string() + "/");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    EmptyTarget(CpDir(s));
    state.ResumeTiming();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("cp failed");
      return;
    }
    if (flush == Flush::kYes && !SyncFileSystem(CpDir(s))) {
      state.SkipWithError("syncfs of cp's target failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.total_bytes));
  if (!SameSizes(s, CpDir(s))) state.SkipWithError("cp's copies differ from the sources");
}

// The installer's way and its baseline, timed in the same rounds.
struct Pair {
  std::string_view ours;
  std::string_view cp;
  Flush flush;
  const char* label;
};
constexpr Pair kFlushed{"BM_CopyDisk", "BM_CpSync", Flush::kYes, "with the flush"};
constexpr Pair kCopyOnly{"BM_CopyDiskNoFlush", "BM_Cp", Flush::kNo, "the copy alone"};
constexpr Pair kPairs[] = {kFlushed, kCopyOnly};

void Register(const Setup& s) {
  for (const Pair& pair : kPairs) {
    const Flush flush = pair.flush;
    benchmark::RegisterBenchmark(
        pair.ours.data(),
        [&s, flush](benchmark::State& st) { CopyDiskAsTheInstaller(st, s, flush); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(pair.cp.data(),
                                 [&s, flush](benchmark::State& st) { CpBaseline(st, s, flush); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
}

// Keeps the time per iteration of each run of each benchmark in the order they ran; the
// summary takes the medians, so that a moment of load on the machine does not decide the
// ratio.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // The table's head once, not once a round.
  bool ReportContext(const Context& context) override {
    if (context_reported_) return true;
    context_reported_ = true;
    return ConsoleReporter::ReportContext(context);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      failed_ = failed_ || run.error_occurred;
      if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) continue;
      seconds_[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                     static_cast<double>(run.iterations));
    }
  }
  // Forgets the runs so far (those of the warm-up round).
  void Clear() { seconds_.clear(); }
  // 0 when the benchmark did not run.
  double MedianSeconds(std::string_view name) const { return Median(Seconds(name)); }
  // cp's time over ours in each round, least first.
  std::vector<double> RoundRatios(const Pair& pair) const {
    const std::vector<double> ours = Seconds(pair.ours);
    const std::vector<double> cp = Seconds(pair.cp);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(ours.size(), cp.size()); ++i) {
      if (ours[i] > 0) ratios.push_back(cp[i] / ours[i]);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios;
  }
  static double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }
  // Whether a copy failed or its copies differ from the sources.
  bool failed() const { return failed_; }

 private:
  std::vector<double> Seconds(std::string_view name) const {
    auto it = seconds_.find(std::string(name));
    return it == seconds_.end() ? std::vector<double>() : it->second;
  }

  std::map<std::string, std::vector<double>> seconds_;
  bool failed_ = false;
  bool context_reported_ = false;
};

// The warm-up round, then the counted ones; in odd rounds cp goes first in each pair.
void RunRounds(SummaryReporter& reporter, std::size_t rounds) {
  for (std::size_t round = 0; round <= rounds; ++round) {
    const bool cp_first = round % 2 == 1;
    for (const Pair& pair : kPairs) {
      for (std::string_view name :
           {cp_first ? pair.cp : pair.ours, cp_first ? pair.ours : pair.cp}) {
        benchmark::RunSpecifiedBenchmarks(&reporter, "^" + std::string(name) + "/");
      }
    }
    if (round == 0) reporter.Clear();
  }
}

// The pair's median throughputs and ratios; the median ratio, 0 when either did not run.
double PrintPair(const SummaryReporter& reporter, const Setup& s, const Pair& pair) {
  const double ours = reporter.MedianSeconds(pair.ours);
  const double cp = reporter.MedianSeconds(pair.cp);
  const std::vector<double> ratios = reporter.RoundRatios(pair);
  if (ours <= 0 || cp <= 0 || ratios.empty()) return 0;
  const double megabytes = static_cast<double>(s.total_bytes) / kMegabyte;
  const double ratio = SummaryReporter::Median(ratios);
  std::printf("%s: throughput (medians) %s %.0f MiB/s, %s %.0f MiB/s\n", pair.label,
              pair.ours.data(), megabytes / ours, pair.cp.data(), megabytes / cp);
  std::printf("%s: ratio of %zu rounds: min %.3f, median %.3f, max %.3f\n", pair.label,
              ratios.size(), ratios.front(), ratio, ratios.back());
  return ratio;
}

void PrintSummary(const SummaryReporter& reporter, const Setup& s) {
  const double megabytes = static_cast<double>(s.total_bytes) / kMegabyte;
  std::printf("\n%zu files, %.1f MiB (one of %.1f MiB), block %zu KiB\n", s.names.size(), megabytes,
              static_cast<double>(fs::file_size(SourceDir(s) / s.names.front())) / kMegabyte,
              CopyBlockSize / 1024);
  const double ratio = PrintPair(reporter, s, kFlushed);
  PrintPair(reporter, s, kCopyOnly);
  if (ratio <= 0) return;
  std::printf("target: a median of at least %.1f of cp's throughput, %s %s\n", kThroughputTarget,
              kFlushed.label, ratio >= kThroughputTarget ? "met" : "MISSED");
  std::fflush(stdout);
}

}  // namespace
}  // namespace installer::services

int main(int argc, char** argv) {
  using namespace installer::services;
  Setup s;
  ferrow::bench::TakeCountOption(argc, argv, "megabytes", s.megabytes);
  ferrow::bench::TakeCountOption(argc, argv, "small-files", s.small_files);
  ferrow::bench::TakeCountOption(argc, argv, "rounds", s.rounds);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  const ferrow::ScratchDir scratch("ferrow-filecopy-bench");
  s.dir = scratch.path();

  WriteFileSet(s);
  WarmPageCache(s);
  Register(s);

  SummaryReporter reporter;
  RunRounds(reporter, s.rounds);
  PrintSummary(reporter, s);
  benchmark::Shutdown();
  return reporter.failed() ? 1 : 0;
}
