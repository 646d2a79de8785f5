// Peak memory of the commands that read the whole employee file, at 20,000 employees
// (--employees=N), against `check` in the same run, which reads it a record at a time: `journal
// start` (which copies the file), and `verify` over a journal of two clock-outs a day for each
// employee (--days=D, 25 unless given) on top of the year's pairs the file held when the
// journal began (--pairs=P a record, 40). Each command runs as its own ferrow-admin process;
// its peak resident set (wait4's ru_maxrss) and its time are printed, with the ratios to check's
// (FERROW_BENCH_ADMIN=PATH runs another build's ferrow-admin instead). Then the web console's
// Check page, served by `ferrow-admin serve` of the same data, against `check` and `verify` one
// after the other (target: at most twice their time), each the fastest of --rounds=R (3), with
// the server's peak resident set.
// Everything lives in a scratch directory under TMPDIR, removed afterwards.
#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/employee_data_set.h"
#include "ferrow/data/calendar.h"
#include "ferrow/web/supervisors.h"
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

constexpr std::string_view kPassword = "bench password";
// The Check page's time over that of `check` and `verify` run one after the other.
constexpr double kCheckPageTarget = 2.0;

// ferrow-admin's command line for `args` on `dir`.
std::vector<std::string> AdminArgv(const std::filesystem::path& dir,
                                   const std::vector<std::string>& args) {
  // FERROW_BENCH_ADMIN names another build's ferrow-admin, to hold two versions side by side.
  const char* other = std::getenv("FERROW_BENCH_ADMIN");
  std::vector<std::string> argv{other != nullptr ? other : FERROW_ADMIN_BIN, "--data-dir",
                                dir.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::vector<char*> RawArgv(std::vector<std::string>& argv) {
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  return raw;
}

// One ferrow-admin command on `dir`, its output kept beside it (and shown when it fails); its
// peak memory and time.
Run RunAdmin(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = AdminArgv(dir, args);
  std::vector<char*> raw = RawArgv(argv);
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

// `ferrow-admin serve` of `dir` on a free loopback port, as a process of its own, and a client
// signed in to it; the server is stopped (SIGTERM) when this goes.
class ServedConsole {
 public:
  explicit ServedConsole(const std::filesystem::path& dir) {
    admin::web::Supervisors(dir).Add("bench", kPassword);
    std::array<int, 2> out{};
    if (::pipe(out.data()) != 0) throw std::runtime_error("cannot make a pipe");
    std::vector<std::string> argv = AdminArgv(dir, {"serve", "--listen", "127.0.0.1:0"});
    std::vector<char*> raw = RawArgv(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string log = (dir.parent_path() / "serve.log").string();
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int spawned = posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start " + argv[0]);
    }
    said_ = out[0];  // open while it runs: its last words must not meet a closed pipe
    const int port = ReadPort(said_);
    if (port == 0) throw std::runtime_error("serve did not say where it serves");
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    client_->set_read_timeout(std::chrono::minutes(10));
    const auto login = client_->Post(
        "/login", httplib::Params{{"name", "bench"}, {"password", std::string(kPassword)}});
    if (!login || login->status != 303) throw std::runtime_error("cannot sign in");
    const std::string cookie = login->get_header_value("Set-Cookie");
    headers_ = {{"Cookie", cookie.substr(0, cookie.find(';'))}};
  }
  ~ServedConsole() {
    client_.reset();
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(said_);
  }
  ServedConsole(const ServedConsole&) = delete;
  ServedConsole& operator=(const ServedConsole&) = delete;

  // The seconds of one request of `path`, its body read whole; throws when the page does not
  // come.
  double Get(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const auto res = client_->Get(path, headers_);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!res || res->status != 200) throw std::runtime_error("no page at " + path);
    return took.count();
  }

  // The server's peak resident set so far (VmHWM), in MB.
  double PeakMegabytes() const { return StatusMegabytes("VmHWM:"); }
  // Its resident set now (VmRSS), in MB.
  double ResidentMegabytes() const { return StatusMegabytes("VmRSS:"); }

 private:
  // The port of the "Serving the web console of ... at http://127.0.0.1:PORT/" line.
  static int ReadPort(int fd) {
    std::string said;
    std::array<char, 256> chunk{};
    while (said.find('\n') == std::string::npos) {
      const ssize_t n = ::read(fd, chunk.data(), chunk.size());
      if (n <= 0) return 0;
      said.append(chunk.data(), static_cast<std::size_t>(n));
    }
    const std::string line = said.substr(0, said.find('\n'));
    const std::size_t colon = line.rfind(':');
    if (colon == std::string::npos) return 0;
    return std::atoi(line.c_str() + colon + 1);
  }

  double StatusMegabytes(std::string_view field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024.0;
    }
    return 0;
  }

  pid_t pid_ = -1;
  int said_ = -1;  // the server's standard output
  std::unique_ptr<httplib::Client> client_;
  httplib::Headers headers_;
};

using Members = nlohmann::ordered_json;

void Print(const char* what, const Run& run, const Run& baseline) {
  std::printf("%-14s %8.1f MB %6.2f x check's   %7.2f s %6.2f x check's\n", what, run.megabytes,
              run.megabytes / baseline.megabytes, run.seconds, run.seconds / baseline.seconds);
}

}  // namespace
}  // namespace ferrow

int main(int argc, char** argv) {
  using namespace ferrow;
  std::size_t employees = 20'000, days = 25, pairs = 40, rounds = 3;
  bench::TakeCountOption(argc, argv, "employees", employees);
  bench::TakeCountOption(argc, argv, "rounds", rounds);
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

  // Each timed `rounds` times, the fastest kept: the Check page against check and verify.
  Run check = RunAdmin(dir, {"check"});
  Run verify = RunAdmin(dir, {"verify"});
  ServedConsole console(dir);
  const double signed_in = console.ResidentMegabytes();
  const double signing_in = console.PeakMegabytes();  // the password's hash takes 64 MB
  double page = console.Get("/check");
  for (std::size_t round = 1; round < rounds; ++round) {
    check.seconds = std::min(check.seconds, RunAdmin(dir, {"check"}).seconds);
    verify.seconds = std::min(verify.seconds, RunAdmin(dir, {"verify"}).seconds);
    page = std::min(page, console.Get("/check"));
  }
  const double page_peak = console.PeakMegabytes();
  const double after = console.ResidentMegabytes();
  std::printf("%zu employees, %d pairs each before the journal, %zu events after it\n", employees,
              before, static_cast<std::size_t>(journal.seq()));
  Print("check", check_before, check_before);
  Print("journal start", start, check_before);
  Print("check", check, check);
  Print("verify", verify, check);
  const double both = check.seconds + verify.seconds;
  std::printf("Check page %.2f s, check + verify %.2f s: ratio %.2f (target at most %.1f: %s)\n",
              page, both, page / both, kCheckPageTarget,
              page / both <= kCheckPageTarget ? "met" : "MISSED");
  std::printf(
      "Check page server: %.1f MB resident signed in (%.1f MB peak signing in), %.1f MB peak "
      "over %zu pages, %.1f MB resident after them\n",
      signed_in, signing_in, page_peak, rounds, after);
  return 0;
}
