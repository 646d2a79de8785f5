// Peak memory of the commands that read the whole employee file, at 20,000 employees
// (--employees=N), against `check` in the same run, which reads it a record at a time: `journal
// start` (which copies the file), and `verify` over a journal of two clock-outs a day for each
// employee (--days=D, 25 unless given) on top of the year's pairs the file held when the
// journal began (--pairs=P a record, 40). Each command runs as its own ferrow-admin process;
// its peak resident set (wait4's ru_maxrss) and its time are printed, with the ratios to check's
// (FERROW_BENCH_ADMIN=PATH runs another build's ferrow-admin instead).
// Everything lives in a scratch directory under TMPDIR, removed afterwards.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/employee_data_set.h"
#include "ferrow/data/calendar.h"
#include "tests/headoffice/journal_maker.h"
#include "tests/support/record_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zone_names.h"

extern char** environ;

namespace ferrow {
namespace {

struct Run {
  double megabytes = 0;
  double seconds = 0;
};

// One ferrow-admin command on `dir`, its output kept beside it (and shown when it fails); its
// peak memory and time.
Run RunAdmin(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  // FERROW_BENCH_ADMIN names another build's ferrow-admin, to hold two versions side by side.
  const char* other = std::getenv("FERROW_BENCH_ADMIN");
  std::vector<std::string> argv{other != nullptr ? other : FERROW_ADMIN_BIN, "--data-dir",
                                dir.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = (dir.parent_path() / "admin.out").string();
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream in(output);
    std::string said(4096, '\0');
    in.read(said.data(), static_cast<std::streamsize>(said.size()));
    said.resize(static_cast<std::size_t>(in.gcount()));
    throw std::runtime_error(args[0] + " failed (exit " + std::to_string(WEXITSTATUS(status)) +
                             "): " + said);
  }
  return {static_cast<double>(usage.ru_maxrss) / 1024.0, took.count()};
}

// Employee i with `pairs` pairs of 08:00 to 16:30 from day 1 on, as filed before the journal.
Record EmployeeWithPairs(std::size_t i, int pairs, int later_days) {
  const std::string number = BenchEmployeeNumber(i);
  Record r = RecordBuilder().Name("Employee", number).Number(number).Zones({1}).Build();
  for (int day = 1; day <= pairs + later_days; ++day) WritePunchPair(r, 0, day, {8, 0, 16, 50}, 1);
  return r;
}

using Members = nlohmann::ordered_json;

void Print(const char* what, const Run& run, const Run& baseline) {
  std::printf("%-14s %8.1f MB %6.2f x check's   %7.2f s %6.2f x check's\n", what, run.megabytes,
              run.megabytes / baseline.megabytes, run.seconds, run.seconds / baseline.seconds);
}

}  // namespace
}  // namespace ferrow

int main(int argc, char** argv) {
  using namespace ferrow;
  std::size_t employees = 20'000, days = 25, pairs = 40;
  bench::TakeCountOption(argc, argv, "employees", employees);
  bench::TakeCountOption(argc, argv, "days", days);
  bench::TakeCountOption(argc, argv, "pairs", pairs);
  const ScratchDir scratch("memory-bench");
  const std::filesystem::path dir = scratch.path() / "data";
  std::filesystem::create_directory(dir);
  const int before = static_cast<int>(pairs);
  const int later = static_cast<int>(days);
  WriteEmployees(dir / kEmployeeFileName, employees,
                 [&](std::size_t i) { return EmployeeWithPairs(i, before, 0); });
  WriteZoneFile(dir / kZoneFileName);

  const Run check_before = RunAdmin(dir, {"check"});
  const Run start = RunAdmin(dir, {"journal", "start"});

  // A clock-in and a clock-out a day for each employee after the journal began, and the file
  // holding their pairs, as the stations would have left them.
  testing::JournalMaker journal(JournalFile(dir, "front"));
  const Members in{{"zone", 1}, {"in", {{"hour", 8}, {"hundredths", 0}}}};
  const Members out_of_day = {{"slot", 0},
                              {"in", {{"hour", 8}, {"hundredths", 0}}},
                              {"out", {{"hour", 16}, {"hundredths", 50}}},
                              {"zone", 1}};
  for (int d = 0; d < later; ++d) {
    const int day = before + 1 + d;
    // In 2028, after the journal began whenever the bench runs before then.
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::year{2028} / 1 / 1} +
                                           std::chrono::days{d}};
    const int month = static_cast<int>(static_cast<unsigned>(date.month()));
    const int mday = static_cast<int>(static_cast<unsigned>(date.day()));
    for (std::size_t i = 0; i < employees; ++i) {
      journal.Add(MakeReading(2028, month, mday, 8, 0), "front", "clock-in",
                  {BenchEmployeeNumber(i), i}, in);
    }
    Members out = {{"day", day}};
    for (const auto& [key, value] : out_of_day.items()) out[key] = value;
    for (std::size_t i = 0; i < employees; ++i) {
      journal.Add(MakeReading(2028, month, mday, 16, 30), "front", "clock-out",
                  {BenchEmployeeNumber(i), i}, out);
    }
  }
  journal.Close();
  WriteEmployees(dir / kEmployeeFileName, employees,
                 [&](std::size_t i) { return EmployeeWithPairs(i, before, later); });

  const Run check = RunAdmin(dir, {"check"});
  const Run verify = RunAdmin(dir, {"verify"});
  std::printf("%zu employees, %d pairs each before the journal, %zu events after it\n", employees,
              before, static_cast<std::size_t>(journal.seq()));
  Print("check", check_before, check_before);
  Print("journal start", start, check_before);
  Print("check", check, check);
  Print("verify", verify, check);
  return 0;
}
