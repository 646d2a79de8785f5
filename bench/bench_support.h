// What the benchmarks share: count and list options of their own taken out of argv before Google
// Benchmark sees it, a file read once so that every timed run finds it in the page cache, and a
// reporter that keeps each benchmark's time per iteration for the summary's ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::bench {

// Takes every "--NAME=VALUE" out of argv and hands VALUE to `take`, in order.
template <typename Take>
void TakeOption(int& argc, char** argv, std::string_view name, Take take) {
  const std::string prefix = "--" + std::string(name) + "=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(prefix)) {
      take(arg.substr(prefix.size()));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
}

// Takes "--NAME=N" out of argv into `value` (left as it was when the option is absent).
inline void TakeCountOption(int& argc, char** argv, std::string_view name, std::size_t& value) {
  TakeOption(argc, argv, name, [&value](std::string_view n) {
    std::from_chars(n.data(), n.data() + n.size(), value);
  });
}

// Takes "--NAME=A,B,..." out of argv into `values` (left as they were when the option is absent).
inline void TakeListOption(int& argc, char** argv, std::string_view name,
                           std::vector<long>& values) {
  TakeOption(argc, argv, name, [&values](std::string_view list) {
    values.clear();
    while (!list.empty()) {
      const std::size_t comma = std::min(list.find(','), list.size());
      long v = 0;
      std::from_chars(list.data(), list.data() + comma, v);
      values.push_back(v);
      list.remove_prefix(std::min(comma + 1, list.size()));
    }
  });
}

inline void WarmPageCache(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chunk(1 << 20);
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
  }
}

// The console's report, plus the seconds per iteration of every benchmark that ran, by name:
// real time, and CPU time (the whole process's where a benchmark measures it so).
class SecondsReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      const auto iterations = static_cast<double>(run.iterations);
      seconds[run.run_name.function_name] = run.real_accumulated_time / iterations;
      cpu_seconds[run.run_name.function_name] = run.cpu_accumulated_time / iterations;
    }
  }
  std::map<std::string, double> seconds;
  std::map<std::string, double> cpu_seconds;
};

}  // namespace ferrow::bench
