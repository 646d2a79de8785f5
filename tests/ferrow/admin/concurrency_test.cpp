// ferrow-admin among other programs: a lock holder that never lets go, two commands giving one
// number at once, a station punching while the file is compacted.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "admin_fixture.h"
#include "admin_process.h"
#include "ferrow/station/punch.h"
#include "tests/support/fake_panel.h"
#include "tests/support/simulated_clock.h"

namespace ferrow::admin {
namespace {

using testing::HasSubstr;
using testing_support::AdminProcess;
using testing_support::AdminTest;
using testing_support::Employee;
using testing_support::Finished;

// A program that took the whole-file lock of a file and was then stopped (SIGSTOP), as a
// station or command suspended in the middle of a write: it holds the lock until it is killed.
class StoppedLockHolder {
 public:
  explicit StoppedLockHolder(const std::filesystem::path& file) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const int fd = ::open(file.c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      const char locked = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 1 : 0;
      (void)!::write(ready[1], &locked, 1);
      ::raise(SIGSTOP);
      ::_exit(0);
    }
    ::close(ready[1]);
    char locked = 0;
    locked_ = ::read(ready[0], &locked, 1) == 1 && locked == 1;
    ::close(ready[0]);
    int status = 0;
    stopped_ = ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
  }
  StoppedLockHolder(const StoppedLockHolder&) = delete;
  StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;
  ~StoppedLockHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool holding() const { return locked_ && stopped_; }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
  bool stopped_ = false;
};

TEST_F(AdminTest, EveryCommandGivesUpOnAStoppedLockHolderAfterItsWait) {
  Init();
  Plant({Employee("12", "Ann", "Lee", {1}), Employee("7", "Bo", "Ek", {1})});
  const Bytes employees = EmployeeBytes();
  const Bytes zones = ReadBytes(TcinitPath());
  StoppedLockHolder holder(EmployeePath());
  ASSERT_TRUE(holder.holding());
  const std::vector<std::vector<std::string>> kCommands = {
      {"show", "12"},
      {"list"},
      {"report", "--from", "01-01", "--to", "12-31"},
      {"check"},
      {"edit", "12", "--first", "X"},
      {"edit", "12", "--number", "99"},
      {"add", "99", "--first", "A", "--last", "B", "--zones", "1"},
      {"remove", "12"},
      {"clock-out", "12", "--at", "17:00"},
      {"clear", "12"},
      {"compact"},
      {"repair"},
      {"init", "--force"},
      {"demo", "--force"},
  };
  // All at once: each waits its 1.2 s side by side with the others.
  std::vector<std::unique_ptr<AdminProcess>> running;
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    std::vector<std::string> args{"--wait", "1.2"};
    args.insert(args.end(), kCommands[i].begin(), kCommands[i].end());
    running.push_back(std::make_unique<AdminProcess>(dir_, args, dir_ / std::to_string(i)));
    ASSERT_TRUE(running.back()->started());
  }
  for (std::size_t i = 0; i < running.size(); ++i) {
    SCOPED_TRACE(kCommands[i][0] + " " + (kCommands[i].size() > 1 ? kCommands[i][1] : ""));
    const Finished f = running[i]->Wait();
    EXPECT_EQ(f.code, 1);
    EXPECT_THAT(f.err, HasSubstr(EmployeePath().string() +
                                 ": another program holds its lock; waiting up to 1.2 s"));
    EXPECT_THAT(f.out + f.err, HasSubstr("another program still holds its lock after 1.2 s; gave "
                                         "up, nothing changed"));
  }
  EXPECT_EQ(EmployeeBytes(), employees);
  EXPECT_EQ(ReadBytes(TcinitPath()), zones);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}),
            3 + 2 * static_cast<long>(std::size(kCommands)))
      << "the data files, the journal and the commands' output, no file left behind";
}

// The journal file held by a stopped program (a command suspended while it journals): a
// command that must journal its change gives up after its wait, nothing changed, as does a
// station that must journal its punch.
TEST_F(AdminTest, ChangesGiveUpOnAStoppedHolderOfTheJournalAfterTheirWait) {
  Init();
  Plant({Employee("12", "Ann", "Lee", {1}), Employee("7", "Bo", "Ek", {1})});
  const Bytes employees = EmployeeBytes();
  const Bytes zones = ReadBytes(TcinitPath());
  const std::filesystem::path journal = JournalFile(dir_, "admin-" + HostName());
  StoppedLockHolder holder(journal);
  ASSERT_TRUE(holder.holding());
  // Side by side those that lock different parts of employee.dat; the add after them, for it
  // would wait for the whole-file lock that they hold meanwhile.
  const std::vector<std::vector<std::vector<std::string>>> kRounds = {
      {{"edit", "12", "--first", "X"}, {"remove", "7"}, {"zone", "3", "Dock"}},
      {{"add", "99", "--first", "A", "--last", "B", "--zones", "1"}},
  };
  for (const auto& round : kRounds) {
    std::vector<std::unique_ptr<AdminProcess>> running;
    for (const auto& command : round) {
      std::vector<std::string> args{"--wait", "1.2"};
      args.insert(args.end(), command.begin(), command.end());
      running.push_back(std::make_unique<AdminProcess>(dir_, args, dir_ / ("out-" + command[0])));
      ASSERT_TRUE(running.back()->started());
    }
    for (std::size_t i = 0; i < round.size(); ++i) {
      SCOPED_TRACE(round[i][0]);
      const Finished f = running[i]->Wait();
      EXPECT_EQ(f.code, 1);
      EXPECT_THAT(f.err, HasSubstr(journal.string() +
                                   ": another program holds its lock; waiting up to 1.2 s"));
      EXPECT_THAT(
          f.err, HasSubstr(journal.string() + ": another program still holds its lock after 1.2 s; "
                                              "nothing was changed"));
    }
  }
  EXPECT_EQ(EmployeeBytes(), employees);
  EXPECT_EQ(ReadBytes(TcinitPath()), zones);

  std::ofstream(JournalFile(dir_, "desk")).flush();  // a station that has not punched yet
  StoppedLockHolder station_journal(JournalFile(dir_, "desk"));
  ASSERT_TRUE(station_journal.holding());
  SimulatedClock clock(MakeReading(2026, 1, 5, 8, 0));
  FakePanel panel;
  StationOptions options;
  options.lock_wait = std::chrono::milliseconds(200);
  Station station(panel, clock, panel.waiter(), dir_, "desk", options);
  panel.TypeNumber("12");
  station.PunchTypedNumber();
  EXPECT_THAT(panel.events(), testing::Contains(HasSubstr("ERROR Saving DATA!")));
  EXPECT_EQ(EmployeeBytes(), employees);
}

std::size_t RecordsHolding(const Bytes& file, const std::string& number) {
  std::size_t n = 0;
  for (std::size_t at = 0; at + kRecordSize <= file.size(); at += kRecordSize) {
    if (HoldsNumber(std::span(file).subspan(at + rec::kEmpnumber.offset, rec::kEmpnumber.size),
                    number)) {
      ++n;
    }
  }
  return n;
}

TEST_F(AdminTest, TwoCommandsGivingOneNumberAtOnceOneIsAlwaysRefused) {
  Init();
  const std::vector<Record> start = {Employee("12", "Ann", "Lee", {1}),
                                     Employee("7", "Bo", "Ek", {1})};
  const std::vector<std::string> add = {"add", "50", "--first", "N", "--last", "N", "--zones", "1"};
  const struct {
    const char* what;
    std::vector<std::string> first, second;
  } kCases[] = {
      {"add and add", add, add},
      {"edit and add", {"edit", "7", "--number", "50"}, add},
      {"edit and edit", {"edit", "12", "--number", "50"}, {"edit", "7", "--number", "50"}},
  };
  constexpr int kTrials = 25;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    for (int trial = 0; trial < kTrials; ++trial) {
      Plant(start);
      AdminProcess one(dir_, c.first, dir_ / "one");
      AdminProcess two(dir_, c.second, dir_ / "two");
      const Finished a = one.Wait();
      const Finished b = two.Wait();
      ASSERT_EQ((a.code == 0) + (b.code == 0), 1) << a.err << b.err;
      const Finished& refused = a.code == 0 ? b : a;
      EXPECT_EQ(refused.code, 1);
      EXPECT_THAT(refused.err, testing::ContainsRegex("the number 50 (is|was) taken"));
      ASSERT_EQ(RecordsHolding(EmployeeBytes(), "50"), 1u);
    }
  }
}

// Employee 12 punches at a station again and again, on a day of their own for every shift. A
// supervisor removes, adds back and compacts the employees before 12: once between each lookup
// and its save (the station waits for it), and once more while the save goes on.
TEST_F(AdminTest, AStationPunchingDuringCompactLosesNothing) {
  Init();
  std::vector<Record> start;
  for (int i = 0; i < 6; ++i) start.push_back(Employee("F" + std::to_string(i), "F", "F", {1}));
  start.push_back(Employee("12", "Ann", "Lee", {2}));
  Plant(start);

  std::mutex mutex;
  std::condition_variable served;
  bool requested = false;  // a compaction asked for by the station, not yet done
  bool punching = true;
  constexpr int kShifts = 30;
  std::vector<std::string> failures;
  std::thread station_thread([&] {
    SimulatedClock clock;
    FakePanel panel;
    // Between showing the punch and saving it (its 1500 ms pause).
    panel.waiter().OnSleep([&](std::chrono::milliseconds duration) {
      if (duration != std::chrono::milliseconds(1500)) return;
      std::unique_lock lock(mutex);
      requested = true;
      served.notify_all();
      served.wait(lock, [&] { return !requested; });
    });
    Station station(panel, clock, panel.waiter(), dir_);
    for (int punch = 0; punch < 2 * kShifts; ++punch) {
      const int day = 1 + punch / 2;  // January 1, 2, ...
      clock.Set(MakeReading(2026, 1, day, punch % 2 == 0 ? 8 : 16, 0));
      panel.ClearEvents();
      panel.TypeNumber("12");
      station.PunchTypedNumber();
      for (const std::string& e : panel.events()) {
        if (e.find("ERROR") != std::string::npos || e.find("Already") != std::string::npos ||
            e.find("not found") != std::string::npos) {
          failures.push_back("punch " + std::to_string(punch) + ": " + e);
        }
      }
    }
    {
      const std::lock_guard lock(mutex);
      punching = false;
    }
    served.notify_all();
  });
  // Each round: a compaction the station waits for, then one more while its save goes on.
  int compactions = 0;
  const auto compact_once = [&] {
    const std::string filler = "F" + std::to_string(compactions++ % 6);
    // EXPECT, not ASSERT: the station thread must be let finish.
    EXPECT_EQ(Do([&](Admin& a) { return a.Remove(filler, false); }), 0) << err_.str();
    EXPECT_EQ(Do([&](Admin& a) { return a.Add({filler, "F", "F", "1"}); }), 0) << err_.str();
    EXPECT_EQ(Do([](Admin& a) { return a.Compact(false); }), 0) << err_.str();
  };
  for (;;) {
    {
      std::unique_lock lock(mutex);
      served.wait(lock, [&] { return requested || !punching; });
      if (!punching) break;
    }
    compact_once();
    {
      const std::lock_guard lock(mutex);
      requested = false;
    }
    served.notify_all();
    compact_once();
  }
  station_thread.join();
  EXPECT_THAT(failures, testing::IsEmpty());
  EXPECT_GE(compactions, 2 * kShifts);

  const auto found = Store().Find(
      nullptr, [](std::span<const std::uint8_t> field) { return HoldsNumber(field, "12"); },
      [](std::size_t) {});
  ASSERT_TRUE(found);
  const Record& ann = found->record;
  EXPECT_EQ(ann[rec::kStatus.offset], 0);
  for (int day = 1; day <= kShifts; ++day) {
    SCOPED_TRACE(day);
    EXPECT_EQ(ann[PairZoneOffset(0, day)], 2);
    EXPECT_EQ(ann[PunchPairOffset(0, day) + rec::kPairInHour], 8);
    EXPECT_EQ(ann[PunchPairOffset(0, day) + rec::kPairOutHour], 16);
    EXPECT_EQ(ann[PairZoneOffset(1, day)], 0);
  }
  EXPECT_EQ(EmployeeBytes().size(), 7 * kRecordSize);
  EXPECT_EQ(Do([](Admin& a) { return a.Check(); }), 0) << out_.str();
}

}  // namespace
}  // namespace ferrow::admin
