// ferrow-admin killed with SIGKILL at random moments, on a file of a few thousand records with
// random bytes in every field the commands carry along (remove, edit, add, compact and the shift
// corrections): after each kill, every record is as it
// was or as the command leaves it, none is lost or mixes two employees, and check finds nothing
// (after repair, when an add was cut short). A station killed inside a clock-out, followed by
// the employee's next punch: the shift filed once, never lost once confirmed, the journal and
// the file agreeing. And a full disk (RLIMIT_FSIZE) during init and demo leaves no half-made
// data file behind. With the journal on, ferrow-admin clock-out, compact and add killed, each
// followed by the employee's next punch (killed_site.h).
//
// FERROW_CRASH_TRIALS (kills per command, 4 unless set), FERROW_CRASH_RECORDS (2000) and
// FERROW_CRASH_SEED make the long run of scripts/crash-test.sh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "admin_fixture.h"
#include "admin_process.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/journal/journal_audit.h"
#include "ferrow/station/punch.h"
#include "killed_site.h"
#include "tests/support/fake_panel.h"
#include "tests/support/simulated_clock.h"

namespace ferrow::admin {
namespace {

using testing::HasSubstr;
using testing_support::AdminProcess;
using testing_support::AdminTest;
using testing_support::Finished;
using testing_support::KilledSite;

unsigned long EnvNumber(const char* name, unsigned long otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtoul(text, nullptr, 10) : otherwise;
}

constexpr std::size_t kRemovedEvery = 97;  // every 97th record is a removed one, for compact

std::string NumberOf(std::size_t k) { return "N" + std::to_string(k); }

// Random bytes everywhere but where a record must make sense to check: text lengths within
// their capacities, a unique number, names, flag bytes, clocked out, every slot free.
Record RandomEmployee(std::size_t k, std::mt19937& random) {
  Record r;
  std::uniform_int_distribution<int> byte(0, 255);
  for (auto& b : r) b = static_cast<std::uint8_t>(byte(random));
  ZoneFlags flags{};
  for (std::size_t z = 0; z < kZoneCount; ++z) flags[z] = (k + z) % 3 == 0;
  return RecordBuilder(r)
      .TextLengthsWithinCapacity()
      .Name("First" + std::to_string(k % 1000), "Last")
      .Number(NumberOf(k))
      .Flags(flags)
      .ClockedOut()
      .SlotsFree()
      .Build();
}

class CrashTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    seed_ = static_cast<unsigned>(EnvNumber("FERROW_CRASH_SEED", std::random_device{}()));
    random_.seed(seed_);
    Init();
    const std::size_t count = EnvNumber("FERROW_CRASH_RECORDS", 2000);
    ASSERT_GT(count, 0u);
    target_ = count / 2;
    // The one remove and edit work on must be an employee, not a removed record.
    if (target_ % kRemovedEvery == 5) ++target_;
    ASSERT_LT(target_, count);
    for (std::size_t k = 0; k < count; ++k) {
      const Record r = RandomEmployee(k, random_);
      before_.push_back(k % kRemovedEvery == 5 ? RecordBuilder(r).Removed().Build() : r);
      if (k % kRemovedEvery != 5) compacted_.push_back(before_.back());
    }
    master_ = EmployeeFileBytes(before_);
  }

  // Runs `args` on a fresh copy of the file, killed after a random part of `full` (how long a
  // whole run takes); true when the kill came before the command ended.
  bool RunKilled(const std::vector<std::string>& args, std::chrono::microseconds full) {
    WriteBytes(EmployeePath(), master_);
    AdminProcess p(dir_, args, dir_ / "killed");
    std::uniform_int_distribution<long> at(0, full.count() + full.count() / 4);
    std::this_thread::sleep_for(std::chrono::microseconds(at(random_)));
    p.Kill();
    return p.Wait().signal == SIGKILL;
  }

  std::chrono::microseconds TimeOneRun(const std::vector<std::string>& args) {
    WriteBytes(EmployeePath(), master_);
    const auto start = std::chrono::steady_clock::now();
    const Finished f = testing_support::RunAdmin(dir_, args);
    EXPECT_EQ(f.code, 0) << f.err;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

  void ExpectCheckFindsNothing() {
    const Finished f = testing_support::RunAdmin(dir_, {"check"});
    EXPECT_EQ(f.code, 0) << f.out.substr(0, 2000);
  }

  // Every record but `target` as before; `target` one of `allowed`.
  void ExpectOnlyTargetChanged(const Bytes& file, const std::vector<Record>& allowed) {
    ASSERT_EQ(file.size(), master_.size());
    for (std::size_t k = 0; k < before_.size(); ++k) {
      const Record r = RecordInBytes(file, k);
      if (k != target_) {
        ASSERT_EQ(r, before_[k]) << "record " << k;
      } else {
        const bool known = std::find(allowed.begin(), allowed.end(), r) != allowed.end();
        EXPECT_TRUE(known) << "record " << k
                           << " is neither as it was nor as the command leaves it; differs from "
                              "its old bytes at "
                           << testing::PrintToString(ChangedOffsets(before_[k], r));
      }
    }
  }

  unsigned seed_ = 0;
  std::mt19937 random_;
  std::size_t target_ = 0;  // the employee remove and edit work on: the middle of the file
  std::vector<Record> before_, compacted_;
  Bytes master_;
  const unsigned long trials_ = EnvNumber("FERROW_CRASH_TRIALS", 4);
};

TEST_F(CrashTest, KilledRemoveLeavesTheEmployeeThereOrRemoved) {
  SCOPED_TRACE("FERROW_CRASH_SEED=" + std::to_string(seed_));
  const std::vector<std::string> args = {"remove", NumberOf(target_)};
  const auto full = TimeOneRun(args);
  Record half = before_[target_];
  half[rec::kEmpnumber.offset] = 0;
  for (unsigned long trial = 0; trial < trials_; ++trial) {
    RunKilled(args, full);
    ExpectOnlyTargetChanged(
        ReadBytes(EmployeePath()),
        {before_[target_], half, RecordBuilder(before_[target_]).Removed().Build()});
    ExpectCheckFindsNothing();
  }
}

TEST_F(CrashTest, KilledEditLeavesTheRecordAsItWasOrAsEdited) {
  SCOPED_TRACE("FERROW_CRASH_SEED=" + std::to_string(seed_));
  const std::vector<std::string> args = {"edit",     NumberOf(target_), "--first", "Zed",
                                         "--number", "Z1000",           "--zones", "2,4"};
  const auto full = TimeOneRun(args);
  const Record edited = RecordBuilder(before_[target_])
                            .Text(rec::kFirst, "Zed")
                            .Number("Z1000")
                            .Zones({2, 4})
                            .Build();
  for (unsigned long trial = 0; trial < trials_; ++trial) {
    RunKilled(args, full);
    ExpectOnlyTargetChanged(ReadBytes(EmployeePath()), {before_[target_], edited});
    ExpectCheckFindsNothing();
  }
}

TEST_F(CrashTest, KilledAddLeavesTheNewRecordWholeOrAPartialTailThatRepairCutsOff) {
  SCOPED_TRACE("FERROW_CRASH_SEED=" + std::to_string(seed_));
  const std::vector<std::string> args = {"add",    "NEW", "--first", "New",
                                         "--last", "One", "--zones", "3"};
  const auto full = TimeOneRun(args);
  ZoneSet zones{};
  zones[2] = true;
  const Record added = NewRecord("NEW", "New", "One", zones);
  // The file as the kill left it: the old records, then nothing, the new record or a part of it.
  const auto expect_whole_or_repaired = [&](const Bytes& file) {
    ASSERT_GE(file.size(), master_.size());
    ASSERT_LE(file.size(), master_.size() + kRecordSize);
    ASSERT_TRUE(std::equal(master_.begin(), master_.end(), file.begin())) << "a record changed";
    const Bytes tail(file.begin() + static_cast<std::ptrdiff_t>(master_.size()), file.end());
    ASSERT_TRUE(std::equal(tail.begin(), tail.end(), added.begin())) << "not the new record";
    if (tail.empty() || tail.size() == kRecordSize) {
      ExpectCheckFindsNothing();
      return;
    }
    const Finished f = testing_support::RunAdmin(dir_, {"repair"});
    ASSERT_EQ(f.code, 0) << f.err;
    EXPECT_EQ(ReadBytes(EmployeePath()), master_);
    std::vector<std::filesystem::path> sides;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      if (e.path().filename().string().starts_with("employee.dat.tail-")) sides.push_back(e);
    }
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(ReadBytes(sides[0]), tail);
    std::filesystem::remove(sides[0]);
    ExpectCheckFindsNothing();
  };
  int partial = 0;
  for (unsigned long trial = 0; trial < trials_; ++trial) {
    RunKilled(args, full);
    const Bytes file = ReadBytes(EmployeePath());
    partial += file.size() % kRecordSize != 0;
    expect_whole_or_repaired(file);
  }
  std::cout << "[ crash    ] add: " << partial << " of " << trials_
            << " kills left a partial record\n";
  // A kill inside the one write of the record is rare: the states it leaves, cut at random.
  std::uniform_int_distribution<std::size_t> cut(1, kRecordSize - 1);
  for (unsigned long trial = 0; trial < trials_; ++trial) {
    Bytes file = master_;
    file.insert(file.end(), added.begin(),
                added.begin() + static_cast<std::ptrdiff_t>(cut(random_)));
    WriteBytes(EmployeePath(), file);
    expect_whole_or_repaired(file);
  }
}

TEST_F(CrashTest, KilledCompactLeavesTheOldFileOrTheCompactedOne) {
  SCOPED_TRACE("FERROW_CRASH_SEED=" + std::to_string(seed_));
  const auto full = TimeOneRun({"compact"});
  const Bytes compacted = EmployeeFileBytes(compacted_);
  ASSERT_EQ(ReadBytes(EmployeePath()), compacted);
  int old = 0;
  for (unsigned long trial = 0; trial < trials_; ++trial) {
    RunKilled({"compact"}, full);
    const Bytes file = ReadBytes(EmployeePath());
    const bool as_before = file == master_;
    old += as_before;
    EXPECT_TRUE(as_before || file == compacted) << "neither the old file nor the compacted one";
    ExpectCheckFindsNothing();
  }
  std::cout << "[ crash    ] compact: " << old << " of " << trials_ << " kills left the old file\n";
}

// A station killed with SIGKILL at a random moment of a clock-out (a forked child punching the
// employee of record 0), then the employee's next punch at another station a minute later, as
// one who saw no confirmation punches again: the shift is filed exactly once (the killed
// clock-out's when its event was written, the new punch's otherwise), a punch the station
// confirmed (its "Time:" line shown) is never lost, and the journal agrees with the file.
class StationCrashTest : public AdminTest {
 protected:
  static constexpr std::string_view kNumber = "K7";
  void SetUp() override {
    AdminTest::SetUp();
    Init();
    // In this process, on the fixture's clock: before every punch.
    ASSERT_EQ(Do([](Admin& a) {
                return a.Add({std::string(kNumber), "Kim", "Lee", "2"});
              }),
              0)
        << err_.str();
    seed_ = static_cast<unsigned>(EnvNumber("FERROW_CRASH_SEED", std::random_device{}()));
    random_.seed(seed_);
  }

  // A punch of the employee at `when`, by the station `name`.
  void Punch(const char* name, const ClockReading& when) {
    FakePanel panel;
    SimulatedClock clock(when);
    Station station(panel, clock, panel.waiter(), dir_, name);
    panel.TypeNumber(std::string(kNumber));
    station.PunchTypedNumber();
  }

  // Forks a child whose station ("gate") punches at `when`; it writes a byte on its pipe once
  // its third line shows the time. Killed after `kill_after` unless it ended first; waited for
  // without one.
  struct Killed {
    bool killed = false;
    bool confirmed = false;
  };
  Killed PunchKilled(const ClockReading& when,
                     std::optional<std::chrono::microseconds> kill_after) {
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_fds[0]);
      ConfirmingPanel panel(pipe_fds[1]);
      SimulatedClock clock(when);
      Station station(panel, clock, panel.waiter(), dir_, "gate");
      panel.TypeNumber(std::string(kNumber));
      station.PunchTypedNumber();
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    if (kill_after) {
      std::this_thread::sleep_for(*kill_after);
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    char byte = 0;
    Killed k;
    k.killed = WIFSIGNALED(status);
    k.confirmed = ::read(pipe_fds[0], &byte, 1) == 1;
    ::close(pipe_fds[0]);
    return k;
  }

  class ConfirmingPanel : public FakePanel {
   public:
    explicit ConfirmingPanel(int fd) : fd_(fd) {}
    void SetStatus(int line, std::string_view text) override {
      FakePanel::SetStatus(line, text);
      if (line == 3 && text.starts_with("Time: ")) (void)!::write(fd_, "c", 1);
    }

   private:
    int fd_;
  };

  unsigned seed_ = 0;
  std::mt19937 random_;
  const unsigned long trials_ = EnvNumber("FERROW_CRASH_TRIALS", 4) * 5;
};

TEST_F(StationCrashTest, AKilledClockOutIsFiledOnceByTheNextPunchAndNeverLostOnceConfirmed) {
  SCOPED_TRACE("FERROW_CRASH_SEED=" + std::to_string(seed_));
  // How long a whole clock-out takes, child and all.
  // After the journal began (the fixture's clock: 2026-03-10 12:00).
  Punch("front", MakeReading(2026, 3, 11, 8, 0));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_FALSE(PunchKilled(MakeReading(2026, 3, 11, 16, 30), std::nullopt).killed);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  std::uniform_int_distribution<long> at(0, full.count() + full.count() / 4);

  int inside_the_save = 0, doubled = 0, lost = 0;
  for (unsigned long trial = 0; trial < trials_; ++trial) {
    // One work day a trial, 2026-03-12 on; the stored days come round again after a year.
    const auto date = std::chrono::sys_days{std::chrono::year{2026} / 3 / 12} +
                      std::chrono::days{static_cast<int>(trial)};
    const std::chrono::year_month_day ymd{date};
    const auto reading = [&](int hour, int minute) {
      return MakeReading(static_cast<int>(ymd.year()), static_cast<int>(unsigned(ymd.month())),
                         static_cast<int>(unsigned(ymd.day())), hour, minute);
    };
    const int day = WorkDayOf(reading(12, 0));
    const auto pairs_of_day = [&] {
      int n = 0;
      for (int s = 0; s < kSlots; ++s) n += UsedPair(RecordAt(0), s, day) ? 1 : 0;
      return n;
    };
    Punch("front", reading(8, 0));
    const int pairs_before = pairs_of_day();
    const Killed k = PunchKilled(reading(16, 30), std::chrono::microseconds(at(random_)));
    const Record after_kill = RecordAt(0);
    Punch("front", reading(16, 31));

    const Record r = RecordAt(0);
    const int filed = pairs_of_day() - pairs_before;
    doubled += filed > 1;
    EXPECT_EQ(filed, 1) << "trial " << trial;
    EXPECT_FALSE(ReadClockIn(r).IsOpen()) << "trial " << trial;
    bool out_1630 = false;
    for (int s = 0; s < kSlots; ++s) {
      const auto p = UsedPair(r, s, day);
      out_1630 |= p && p->OutHour() == 16 && p->OutHundredths() == 50;
    }
    if (k.confirmed && !out_1630) {
      ++lost;
      ADD_FAILURE() << "trial " << trial << ": the confirmed clock-out at 16:30 is lost";
    }
    // Killed with the clock-out's event written and its record not yet whole: the next punch
    // finished it.
    inside_the_save += k.killed && out_1630 && after_kill != r;
    const AuditResult audit = AuditJournal(dir_, {r});
    EXPECT_TRUE(audit.differences.empty())
        << "trial " << trial << ": " << testing::PrintToString(audit.differences);
  }
  for (const char* command : {"check", "verify"}) {
    const Finished f = testing_support::RunAdmin(dir_, {command});
    EXPECT_EQ(f.code, 0) << command << ": " << f.out.substr(0, 2000) << f.err;
  }
  std::cout << "[ crash    ] station clock-out: " << trials_ << " trials, " << inside_the_save
            << " kills inside the save, " << doubled << " doubled, " << lost << " lost\n";
}

// The shift corrections on January 1 (day 1, a date always within the last year), slot 0 of
// the target; the zones are given, as the target may clock in to several.
constexpr int kShiftDay = 1;
const PunchPair kOldShift{8, 0, 16, 50};
const PunchPair kNewShift{7, 0, 15, 0};

// A shift correction killed at random moments: the target holds the old pair or the new one, or
// a state between two flushed steps that every reader takes for one of them (`between`), and
// check finds nothing.
class ShiftCrashTest : public CrashTest {
 protected:
  void Run(const std::vector<std::string>& args, const Record& start,
           const std::vector<Record>& allowed) {
    before_[target_] = start;
    master_ = EmployeeFileBytes(before_);
    const auto journal = JournalFiles();
    const auto full = TimeOneRun(args);
    ASSERT_EQ(RecordInBytes(ReadBytes(EmployeePath()), target_), allowed.back())
        << "the whole run leaves the last state";
    for (unsigned long trial = 0; trial < trials_; ++trial) {
      // The journal as before the run too: else the next run would first finish the change the
      // last one announced (the journal's roll-forward) on the file put back as it was.
      RestoreJournal(journal);
      RunKilled(args, full);
      ExpectOnlyTargetChanged(ReadBytes(EmployeePath()), allowed);
      ExpectCheckFindsNothing();
    }
  }
  std::map<std::filesystem::path, std::string> JournalFiles() const {
    std::map<std::filesystem::path, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "journal")) {
      files[e.path()] = ReadText(e.path());
    }
    return files;
  }
  void RestoreJournal(const std::map<std::filesystem::path, std::string>& files) const {
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "journal")) {
      if (!files.contains(e.path())) std::filesystem::remove(e.path());
    }
    for (const auto& [path, text] : files) WriteWholeFile(path, std::string_view(text));
  }
  Record WithPair(const PunchPair& pair, std::uint8_t zone) const {
    return RecordBuilder(before_[target_]).Pair(0, kShiftDay, pair, zone).Build();
  }
  std::vector<std::string> Shift(std::vector<std::string> args) const {
    args.insert(args.begin(), {"shift"});
    args.insert(args.begin() + 2, {NumberOf(target_), "--date", "01-01"});
    return args;
  }
};

TEST_F(ShiftCrashTest, KilledShiftAddLeavesTheSlotFreeOrTheNewShift) {
  SCOPED_TRACE("FERROW_CRASH_SEED=" + std::to_string(seed_));
  const Record start = before_[target_];
  // The pair's bytes first, in a slot still free: no reader counts them.
  const Record bytes_only = RecordBuilder(WithPair(kOldShift, 3)).Build();
  Record free_slot = bytes_only;
  free_slot[PairZoneOffset(0, kShiftDay)] = 0;
  Run(Shift({"add", "--in", "08:00", "--out", "16:30", "--zone", "3"}), start,
      {start, free_slot, WithPair(kOldShift, 3)});
}

TEST_F(ShiftCrashTest, KilledShiftChangeLeavesTheOldShiftOrTheNewOne) {
  SCOPED_TRACE("FERROW_CRASH_SEED=" + std::to_string(seed_));
  // Times and zone both change: never the new times with the old zone.
  Run(Shift({"change", "--slot", "0", "--in", "07:00", "--out", "15:00", "--zone", "6"}),
      WithPair(kOldShift, 3), {WithPair(kOldShift, 3), WithPair(kNewShift, 6)});
}

TEST_F(ShiftCrashTest, KilledShiftDeleteLeavesTheShiftOrAFreeSlot) {
  SCOPED_TRACE("FERROW_CRASH_SEED=" + std::to_string(seed_));
  const Record start = WithPair(kOldShift, 3);
  Record freed = start;  // the slot freed first: its old times count nowhere
  freed[PairZoneOffset(0, kShiftDay)] = 0;
  Record cleared = freed;
  std::fill_n(cleared.begin() + static_cast<std::ptrdiff_t>(PunchPairOffset(0, kShiftDay)),
              kPunchPairSize, std::uint8_t{0});
  Run(Shift({"delete", "--slot", "0"}), start, {start, freed, cleared});
}

// ferrow-admin's clock-out, compact and add killed with the journal on, each followed by the
// employee's next punch (see KilledSite): after every trial check and verify find nothing, and
// at the end the file's report is the journal's.
class JournaledCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing_support::kUnderSanitizer)
      GTEST_SKIP() << "libfaketime hangs under a sanitizer's runtime";
    site_.Init();
  }
  void Run(testing_support::CrashFigures figures,
           void (KilledSite::*trial)(testing_support::CrashFigures&)) {
    SCOPED_TRACE("FERROW_CRASH_SEED=" + std::to_string(seed_));
    for (unsigned long t = 0; t < trials_ && !HasFatalFailure(); ++t) (site_.*trial)(figures);
    site_.ExpectReportsAgree();
    std::cout << figures;
  }

  ScratchDir scratch_{"killed"};
  const unsigned seed_ =
      static_cast<unsigned>(EnvNumber("FERROW_CRASH_SEED", std::random_device{}()));
  KilledSite site_{scratch_.path(), seed_};
  const unsigned long trials_ =
      std::min(EnvNumber("FERROW_CRASH_TRIALS", 4) * 2, KilledSite::kMostTrials);
};

TEST_F(JournaledCrashTest, AKilledClockOutIsFiledOnceAndKeptOnceConfirmed) {
  Run({"admin clock-out"}, &KilledSite::ClockOutTrial);
}

TEST_F(JournaledCrashTest, AKilledCompactLeavesThePunchesOfTheEmployeesItMoves) {
  Run({"admin compact"}, &KilledSite::CompactTrial);
}

TEST_F(JournaledCrashTest, AKilledAddIsAddedOnceAndKeptOnceConfirmed) {
  Run({"admin add"}, &KilledSite::AddTrial);
}

TEST_F(AdminTest, AFullDiskDuringInitOrDemoLeavesNoDataFileBehind) {
  const struct {
    std::vector<std::string> args;
    rlim_t limit;  // bytes a file may have
  } kCases[] = {
      {{"demo"}, 3 * kRecordSize},  // the employee file does not fit
      {{"demo"}, 1000},             // neither does the zone-name file
      {{"init"}, 1000},             // an empty employee file fits, the zone names do not
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.limit));
    const Finished f = testing_support::RunAdminWithFileSizeLimit(dir_, c.args, c.limit);
    EXPECT_EQ(f.code, 1);
    EXPECT_THAT(f.err, HasSubstr("cannot write it: File too large"));
    EXPECT_FALSE(std::filesystem::exists(EmployeePath()));
    EXPECT_FALSE(std::filesystem::exists(TcinitPath()));
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (e.is_directory()) continue;  // the journal init starts
      EXPECT_TRUE(name.ends_with(".out") || name.ends_with(".err")) << name << " left behind";
    }
    const Finished again = testing_support::RunAdmin(dir_, c.args);  // the disk has room again
    EXPECT_EQ(again.code, 0) << again.err;
    std::filesystem::remove(EmployeePath());
    std::filesystem::remove(TcinitPath());
    std::filesystem::remove_all(dir_ / "journal");  // each case begins a journal of its own
  }
  // Replacing a data set: a failure leaves the old one as it was.
  ASSERT_EQ(testing_support::RunAdmin(dir_, {"demo"}).code, 0);
  const Bytes employees = EmployeeBytes();
  const Bytes zones = ReadBytes(TcinitPath());
  const Finished f = testing_support::RunAdminWithFileSizeLimit(dir_, {"init", "--force"}, 1000);
  EXPECT_EQ(f.code, 1);
  EXPECT_EQ(EmployeeBytes(), employees);
  EXPECT_EQ(ReadBytes(TcinitPath()), zones);
}

}  // namespace
}  // namespace ferrow::admin
