// The one journaled-change protocol: its loop of tries (a file replaced between the announce
// and the change starts the change over, and only so often), its settling of a record a kill
// left behind its last event, and its announce, failed and done.
#include "ferrow/journal/journaled_change.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ferrow/journal/admin_journal.h"
#include "ferrow/journal/clock_in_search.h"
#include "ferrow/journal/last_change.h"
#include "tests/ferrow/admin/admin_fixture.h"
#include "tests/headoffice/journal_maker.h"

namespace ferrow::admin {
namespace {

using namespace std::chrono_literals;
using testing_support::AdminTest;
using testing_support::Employee;

TEST(JournaledChangeTries, StartsOverUntilATryEndsAndGivesUpAfterItsLimit) {
  int tries = 0;
  const auto third = JournaledChange::Tries([&]() -> ChangeTry<int> {
    if (++tries < 3) return StartOver{};
    return tries * 10;
  });
  EXPECT_EQ(third, 30);
  EXPECT_EQ(tries, 3);

  tries = 0;
  const auto never = JournaledChange::Tries([&]() -> ChangeTry<int> {
    ++tries;
    return StartOver{};
  });
  EXPECT_FALSE(never);
  EXPECT_EQ(tries, kMaxChangeTries);
}

class JournaledChangeTest : public AdminTest {
 protected:
  void SetUp() override {
    Init();
    ASSERT_EQ(Do([](Admin& a) { return a.Add({"7", "Ann", "Lee", "1"}); }), 0) << err_.str();
  }
  std::vector<nlohmann::json> Events(const std::filesystem::path& file) const {
    std::vector<nlohmann::json> events;
    JournalReader reader(file);
    for (JournalLine line; reader.Next(line);) events.push_back(line.event);
    EXPECT_TRUE(reader.Faults().empty());
    return events;
  }
};

TEST_F(JournaledChangeTest, FailedNamesTheAnnouncedEventAndOnlyWhileItIsPending) {
  JournalWriter writer(dir_, "desk", "desk");
  JournaledChange change(writer);
  const ClockReading at = clock_.Now();
  EXPECT_EQ(change.Failed(at).status, AppendStatus::kOff);  // nothing announced
  const ClearEvent clear{1, {7, 50}};
  const AppendResult announced = change.Announce(at, {"7", 0}, clear);
  ASSERT_EQ(announced.status, AppendStatus::kWritten);
  EXPECT_EQ(change.Failed(at).status, AppendStatus::kWritten);
  EXPECT_EQ(change.Failed(at).status, AppendStatus::kOff);  // once
  ASSERT_EQ(change.Announce(at, {"7", 0}, clear).status, AppendStatus::kWritten);
  change.Done();
  EXPECT_EQ(change.Failed(at).status, AppendStatus::kOff);

  const auto events = Events(writer.File());
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[1]["event"], "failed");
  EXPECT_EQ(events[1]["of"], announced.seq);
  EXPECT_EQ(events[1]["number"], "7");
  EXPECT_EQ(events[1]["record"], 0);
}

// A compact renames a new file over employee.dat while a clear waits for its record's lock:
// the clear's try finds the path naming another file, starts over there, and announces and
// makes its change once, in the new file; the old one stays as it was.
TEST_F(JournaledChangeTest, AFileReplacedWhileTheChangeWaitsIsChangedOnceInTheNewFile) {
  Record clocked_in = RecordAt(0);
  WriteClockIn(clocked_in, {.zone = 1, .hour = 7, .hundredths = 50});
  ReplaceRecordInFile(EmployeePath(), 0, clocked_in);

  std::error_code ec;
  auto compact = EmployeeFile::Open(EmployeePath(), EmployeeFile::Access::kReadWrite, ec);
  ASSERT_TRUE(compact) << ec.message();
  // Shared, as a reader's: the clear finds the record, then waits to change it.
  auto held = compact->LockRecord(0, ec, LockWait::kBlock, LockKind::kShared);
  ASSERT_TRUE(held) << ec.message();
  const Bytes old_bytes = EmployeeBytes();

  std::atomic<int> code{-1};
  std::thread clear([&] { code = Do([](Admin& a) { return a.Clear("7"); }); });
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(code, -1);  // waiting for the lock
  const std::filesystem::path fresh = EmployeePath().string() + ".compact";
  WriteEmployeeFile(fresh, {clocked_in});
  std::filesystem::rename(fresh, EmployeePath());
  held->Release();
  clear.join();
  ASSERT_EQ(code, 0) << err_.str();

  EXPECT_EQ(RecordAt(0)[rec::kStatus.offset], 0);  // cleared in the file the path names
  std::size_t clears = 0;
  for (const auto& e : Events(JournalFile(dir_, "admin-" + HostName()))) {
    clears += e["event"] == "clear" ? 1 : 0;
  }
  EXPECT_EQ(clears, 1U);
  // The replaced file, still open here, kept its bytes.
  Bytes replaced(old_bytes.size());
  ASSERT_FALSE(compact->ReadAt(0, replaced).error);
  EXPECT_EQ(replaced, old_bytes);
}

// Settling: record 0 ("7", clocked in at 07:50 in zone 1) as a kill may leave it at each step
// of a change whose event is in the journal.
class SettleTest : public JournaledChangeTest {
 protected:
  static constexpr int kDay = 69;
  Record ClockedIn(std::uint8_t hour = 7, std::uint8_t hundredths = 50) const {
    Record r = base_;
    WriteClockIn(r, {.zone = 1, .hour = hour, .hundredths = hundredths});
    return r;
  }
  Record Filed(bool cleared) const {
    Record r = ClockedIn();
    WritePunchPair(r, 0, kDay, {7, 50, 16, 0}, 1);
    if (cleared) ClearClockIn(r);
    return r;
  }
  // Plants `record`, settles it as a program holding its lock does, and returns the state.
  SettleState Settle(const Record& record, Record& settled) {
    ReplaceRecordInFile(EmployeePath(), 0, record);
    std::error_code ec;
    auto file = EmployeeFile::Open(EmployeePath(), EmployeeFile::Access::kReadWrite, ec);
    EXPECT_TRUE(file) << ec.message();
    settled = record;
    JournalWriter writer(dir_, "desk", "desk");
    JournaledChange change(writer);
    const SettleState state = change.Settle(*file, 0, settled).state;
    EXPECT_EQ(RecordAt(0), settled) << "the record returned is the record in the file";
    return state;
  }
  AppendResult Journal(const EventBody& event, std::string_view writer = "desk") {
    clock_.Set(MakeReading(2026, 3, 10, 12, 0, ++second_));  // each event later than the last
    JournalWriter w(dir_, std::string(writer), std::string(writer));
    return w.Append(clock_.Now(), {"7", 0}, event);
  }
  void SetUp() override {
    JournaledChangeTest::SetUp();
    base_ = RecordAt(0);
  }
  const ClockOutEvent out_{kDay, 0, {7, 50}, {16, 0}, 1};
  Record base_{};
  int second_ = 0;
};

TEST_F(SettleTest, FinishesWhatAKillLeftOfTheLastChangeAndNothingElse) {
  Record pair_only = ClockedIn();  // the pair's bytes, its zone byte not yet
  WritePunchPair(pair_only, 0, kDay, {7, 50, 16, 0}, 1);
  pair_only[PairZoneOffset(0, kDay)] = 0;
  Record zone_only = ClockedIn();  // the clock-in's zone and time, the status byte not yet
  zone_only[rec::kStatus.offset] = 0;
  const struct {
    const char* what;
    EventBody last;
    Record planted;
    SettleState state;
    Record settled;
  } kCases[] = {
      {"clock-out, nothing written", out_, ClockedIn(), SettleState::kFinished, Filed(true)},
      {"clock-out, the pair's bytes", out_, pair_only, SettleState::kFinished, Filed(true)},
      {"clock-out, the pair filed", out_, Filed(false), SettleState::kFinished, Filed(true)},
      {"clock-out, all of it", out_, Filed(true), SettleState::kSettled, Filed(true)},
      {"clock-out, another clock-in", out_, ClockedIn(8, 0), SettleState::kConflict,
       ClockedIn(8, 0)},
      {"clock-in, nothing written", ClockInEvent{1, {7, 50}}, base_, SettleState::kFinished,
       ClockedIn()},
      {"clock-in, the status byte not yet", ClockInEvent{1, {7, 50}}, zone_only,
       SettleState::kFinished, ClockedIn()},
      {"clock-in, all of it", ClockInEvent{1, {7, 50}}, ClockedIn(), SettleState::kSettled,
       ClockedIn()},
      {"clear, nothing written", ClearEvent{1, {7, 50}}, ClockedIn(), SettleState::kFinished,
       base_},
      {"an edit is not checked", EditEvent{{{"first", "Ann", "Anne"}}}, ClockedIn(),
       SettleState::kSettled, ClockedIn()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(JournalDir(dir_));
    std::filesystem::create_directory(JournalDir(dir_));
    ASSERT_EQ(Journal(ClockInEvent{1, {7, 50}}).status, AppendStatus::kWritten);
    ASSERT_EQ(Journal(c.last).status, AppendStatus::kWritten);
    Journal(RefusedEvent{"repeat"});  // changes nothing: the change before it is the last
    Record settled;
    EXPECT_EQ(Settle(c.planted, settled), c.state);
    EXPECT_EQ(settled, c.settled) << ::testing::PrintToString(ChangedOffsets(c.settled, settled));
  }
}

TEST_F(SettleTest, TheNewestChangeOfAllFilesCountsUnlessItFailedOrTheRecordsWereRenumbered) {
  ASSERT_EQ(Journal(ClockInEvent{1, {7, 50}}, "front").status, AppendStatus::kWritten);
  ASSERT_EQ(Journal(out_, "back").status, AppendStatus::kWritten);
  Record settled;
  EXPECT_EQ(Settle(ClockedIn(), settled), SettleState::kFinished);
  EXPECT_EQ(settled, Filed(true)) << "the clock-out of back.jsonl, the newest";

  const AppendResult in = Journal(ClockInEvent{1, {8, 0}}, "front");
  JournalWriter front(dir_, "front", "front");
  ASSERT_EQ(front.AppendFailed(clock_.Now(), {"7", 0}, in.seq).status, AppendStatus::kWritten);
  EXPECT_EQ(Settle(Filed(true), settled), SettleState::kSettled) << "a failed change stays unmade";
  EXPECT_EQ(settled, Filed(true));

  ASSERT_EQ(Journal(ClockInEvent{1, {9, 0}}, "front").status, AppendStatus::kWritten);
  ASSERT_EQ(Journal(CompactEvent{{0}}, "admin-x").status, AppendStatus::kWritten);
  EXPECT_EQ(Settle(Filed(true), settled), SettleState::kSettled)
      << "record 0 before a compact is another record";
  EXPECT_EQ(settled, Filed(true));
}

// The admin's clock was set back after its change of record 0 (a clock-out, or a compact):
// its later lines are stamped days earlier, then right again. A station's clock-in of record 0,
// stamped between the two, came before that change in the admin file's own order: the change
// stays the last, and is not undone by finishing the clock-in. A clock-in stamped after all
// the admin's lines is the last change still.
TEST_F(SettleTest, AFilesOwnOrderCountsForItsLinesThoughItsClockWasSetBack) {
  const ClockInEvent clock_in{1, {7, 50}};
  const struct {
    const char* what;
    EventBody admin_change;
    ClockReading clock_in_at;
    Record planted;
    SettleState state;
    Record settled;
  } kCases[] = {
      {"a clock-out, the clock-in stamped before the set-back lines", out_,
       MakeReading(2026, 3, 9, 8, 0), Filed(true), SettleState::kSettled, Filed(true)},
      {"a compact, the clock-in stamped before the set-back lines", CompactEvent{{0}},
       MakeReading(2026, 3, 9, 8, 0), base_, SettleState::kSettled, base_},
      {"a clock-out, the clock-in stamped after every line", out_, MakeReading(2026, 3, 10, 21, 0),
       Filed(true), SettleState::kFinished, Filed(false)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(JournalDir(dir_));
    std::filesystem::create_directory(JournalDir(dir_));
    JournalWriter admin(dir_, "admin-x", "admin-x");
    const auto admin_line = [&](const ClockReading& at, const EventSubject& subject,
                                const EventBody& event) {
      ASSERT_EQ(admin.Append(at, subject, event).status, AppendStatus::kWritten);
    };
    admin_line(MakeReading(2026, 3, 10, 19, 33), {"7", 0}, c.admin_change);
    admin_line(MakeReading(2026, 3, 10, 19, 40), {"8", 1}, AddEvent{{"Bo", "Kim", "1"}});
    admin_line(MakeReading(2026, 3, 6, 7, 0), {"9", 2}, AddEvent{{"Cy", "Ray", "1"}});
    admin_line(MakeReading(2026, 3, 10, 20, 0), {"8", 1}, EditEvent{{{"first", "Bo", "Bob"}}});
    JournalWriter back(dir_, "back", "back");
    ASSERT_EQ(back.Append(c.clock_in_at, {"7", 0}, clock_in).status, AppendStatus::kWritten);

    Record settled;
    EXPECT_EQ(Settle(c.planted, settled), c.state);
    EXPECT_EQ(settled, c.settled) << ::testing::PrintToString(ChangedOffsets(c.settled, settled));
  }
}

// Each file is read to its own last change of the record, but no further than the reach before
// a change found in another: a month of a station's punches of other employees is read for its
// last days only, though the record was never punched there.
TEST_F(SettleTest, AFileWithoutTheRecordIsReadNoFurtherThanTheReachBeforeItsChange) {
  const std::filesystem::path back = JournalFile(dir_, "back");
  const nlohmann::ordered_json clock_in{{"zone", 1}, {"in", {{"hour", 7}, {"hundredths", 50}}}};
  {
    ferrow::testing::JournalMaker journal(back);
    const std::chrono::sys_days first{std::chrono::year{2026} / 4 / 1};
    for (int day = 0; day < 30; ++day) {
      const std::chrono::year_month_day date{first + std::chrono::days{day}};
      for (int i = 0; i < 100; ++i) {
        journal.Add(
            MakeReading(2026, static_cast<int>(static_cast<unsigned>(date.month())),
                        static_cast<int>(static_cast<unsigned>(date.day())), 6 + i / 60, i % 60),
            "back", "clock-in", {"8", 1 + static_cast<std::size_t>(i)}, clock_in);
      }
    }
  }
  JournalWriter front(dir_, "front", "front");
  ASSERT_EQ(
      front.Append(MakeReading(2026, 4, 29, 12, 0), {"7", 0}, ClockInEvent{1, {7, 50}}).status,
      AppendStatus::kWritten);
  std::error_code ec;
  ChangeSearchCost cost;
  const auto last = LastChangeAbout(dir_, 0, ec, ChangeSearchReach::kWholeJournal, &cost);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->file.filename(), "front.jsonl");
  EXPECT_LT(cost.bytes_read, std::filesystem::file_size(back) / 3) << "a week of a month, or so";
}

// A month of a station's punches of other employees (after the fixture's add of record 0), and
// one change of record 0 that a kill left unmade, `days_back` days before the journal's last
// line. A record clocked out reads only the journal's last days for it: a clock-in there is
// finished, an older one is left (the next punch would take it for a forgotten clock-out); a
// record clocked in reads back to its clock-in, so that its clock-out is finished however old.
TEST_F(SettleTest, AClockedOutRecordReadsOnlyTheJournalsLastDaysAClockedInOneItsClockIn) {
  constexpr int kJournalDays = 30;
  constexpr int kPunchesADay = 100;
  const nlohmann::ordered_json clock_in{{"zone", 1}, {"in", {{"hour", 7}, {"hundredths", 50}}}};
  const nlohmann::ordered_json clock_out =
      ferrow::testing::ClockOutMembers({"2026-03-10", 0, 7, 50, 16, 0, 1});
  const struct {
    const char* what;
    int days_back;
    std::string_view event;
    bool clocked_in;
    SettleState state;
    Record settled;
  } kCases[] = {
      {"a clock-in 2 days back", 2, "clock-in", false, SettleState::kFinished, ClockedIn()},
      {"a clock-in 20 days back", 20, "clock-in", false, SettleState::kSettled, base_},
      {"a clock-out 20 days back", 20, "clock-out", true, SettleState::kFinished, Filed(true)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path front = JournalFile(dir_, "front");
    {
      ferrow::testing::JournalMaker journal(front);
      const std::chrono::sys_days first{std::chrono::year{2026} / 4 / 1};
      for (int day = 0; day < kJournalDays; ++day) {
        const std::chrono::year_month_day date{first + std::chrono::days{day}};
        const auto at = [&](int minute) {
          return MakeReading(2026, static_cast<int>(static_cast<unsigned>(date.month())),
                             static_cast<int>(static_cast<unsigned>(date.day())), 6 + minute / 60,
                             minute % 60);
        };
        for (int i = 0; i < kPunchesADay; ++i) {
          journal.Add(at(i), "front", "clock-in", {"8", 1 + static_cast<std::size_t>(i)}, clock_in);
        }
        if (day == kJournalDays - 1 - c.days_back) {
          journal.Add(at(kPunchesADay), "front", c.event, {"7", 0},
                      c.event == "clock-in" ? clock_in : clock_out);
        }
      }
    }
    std::error_code ec;
    ChangeSearchCost cost;
    const auto last = LastChangeAbout(dir_, 0, ec, ChangeSearchReach::kJournalsEnd, &cost);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(last.has_value(), c.days_back < kClockInSearchDays);
    EXPECT_LT(cost.bytes_read, std::filesystem::file_size(front) / 3) << "a week of a month, or so";
    Record settled;
    EXPECT_EQ(Settle(c.clocked_in ? ClockedIn() : base_, settled), c.state);
    EXPECT_EQ(settled, c.settled) << ::testing::PrintToString(ChangedOffsets(c.settled, settled));
  }
}

}  // namespace
}  // namespace ferrow::admin
