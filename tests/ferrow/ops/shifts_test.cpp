// A supervisor's shift corrections: add into the first free slot, change in place, delete to a
// free slot; the refusals that name what is wrong and leave the file as it was; and the journal
// following them (verify agrees, the journal's report counts the corrected shifts on their
// dates).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "ferrow/data/data_files.h"
#include "ferrow/journal/journal.h"
#include "ferrow/journal/journal_audit.h"
#include "ferrow/journal/journal_report.h"
#include "ferrow/ops/journal_start.h"
#include "ferrow/ops/shift_add.h"
#include "ferrow/ops/shift_change.h"
#include "ferrow/ops/shift_delete.h"
#include "ferrow/ops/show.h"
#include "tests/support/ops_fixture.h"
#include "tests/support/record_builder.h"
#include "tests/support/zone_names.h"

namespace ferrow::ops {
namespace {

using testing::HasSubstr;
using testing_support::Employee;
using testing_support::OpsTest;
using testing_support::ReadRecords;
using testing_support::RefusalOf;

constexpr int kDay69 = 69;  // 03-10, today in these tests

// Fixture for the correction commands. Each test plants an employee file, runs commands on
// context_, and then checks the result by reading the file or the journal back from disk, not only
// through what the command returned.
class ShiftsTest : public OpsTest {
 protected:
  // Call this after Plant: pairs already in the file then form the journal's baseline and are not
  // changes it recorded. A failed ASSERT here ends only this helper, not the test that called it.
  void StartJournal() { ASSERT_TRUE(JournalStart(context_)); }
  std::filesystem::path Employees() const { return dir_ / kEmployeeFileName; }
  // Reads employee 5 back through Show. A refusal is recorded as a failure and gives an empty
  // list, so the caller's comparison still runs and shown is not dereferenced.
  std::vector<ShownPair> Pairs() {
    const auto shown = Show(context_, "5");
    EXPECT_TRUE(shown) << shown.error().message;
    return shown ? shown->pairs : std::vector<ShownPair>{};
  }
  // Reads the employee file afresh on each call, so the audit sees what the last command, or a
  // direct write by the test, left on disk.
  std::vector<std::string> Differences() {
    return admin::AuditJournal(dir_, ReadRecords(Employees())).differences;
  }
};

// Puts day, slot, times and zone in one string, so a single comparison checks the values, their
// number and their order. Minutes appear as stored, in hundredths of an hour and without padding:
// 06:30 reads 6:50.
std::string PairsText(const std::vector<ShownPair>& pairs) {
  std::string text;
  for (const ShownPair& p : pairs) {
    text += std::to_string(p.day) + "/" + std::to_string(p.slot) + " " + std::to_string(p.in_hour) +
            ":" + std::to_string(p.in_hundredths) + "-" + std::to_string(p.out_hour) + ":" +
            std::to_string(p.out_hundredths) + " z" + std::to_string(p.zone) + ";";
  }
  return text;
}

TEST_F(ShiftsTest, AddTakesTheFirstFreeSlotChangeKeepsItDeleteFreesIt) {
  // Slot 0 of the day is taken beforehand, so the first free slot is 1.
  Plant({RecordBuilder(Employee("5", {3})).Pair(0, kDay69, {7, 0, 12, 0}, 3).Build()});
  // An out earlier than the in runs past midnight: 22:00 to 06:30 is 8.5 hours and stays under the
  // work day of its clock-in, 03-10.
  const auto added =
      ShiftAdd(context_, {"5", "03-10", "22:00", "06:30", std::nullopt, std::nullopt, false});
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_EQ(added->slot, 1);
  EXPECT_EQ(added->date, "2026-03-10");
  EXPECT_EQ(added->new_pair, (ShiftPair{{22, 0}, {6, 50}, 3}));  // the one zone permitted
  EXPECT_EQ(PairsText(Pairs()), "69/0 7:0-12:0 z3;69/1 22:0-6:50 z3;");

  // The omitted in time keeps its old value of 22:00, while the out and the zone are replaced.
  // Zone 4 is accepted here although the employee was built with zone 3 alone.
  const auto changed =
      ShiftChange(context_, {"5", "2026-03-10", "1", std::nullopt, "07:00", "4", false});
  ASSERT_TRUE(changed) << changed.error().message;
  EXPECT_EQ(changed->old_pair, (ShiftPair{{22, 0}, {6, 50}, 3}));
  EXPECT_EQ(changed->new_pair, (ShiftPair{{22, 0}, {7, 0}, 4}));
  EXPECT_EQ(PairsText(Pairs()), "69/0 7:0-12:0 z3;69/1 22:0-7:0 z4;");

  // Deleting slot 0 does not move the later pair down: it keeps slot 1, so slot numbers already
  // shown to the supervisor stay valid.
  const auto deleted = ShiftDelete(context_, {"5", "03-10", "0"});
  ASSERT_TRUE(deleted) << deleted.error().message;
  EXPECT_EQ(PairsText(Pairs()), "69/1 22:0-7:0 z4;");
  // The deleted slot is free again: the next shift goes there.
  const auto again =
      ShiftAdd(context_, {"5", "03-10", "13:00", "14:00", std::nullopt, std::nullopt, false});
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again->slot, 0);
  // A deleted pair leaves no times behind in its free slot.
  const auto deleted_again = ShiftDelete(context_, {"5", "03-10", "0"});
  ASSERT_TRUE(deleted_again);
  // Show leaves free slots out, so times left behind would not appear there. The raw bytes of the
  // pair are checked instead, and each must be zero.
  const Record r = ReadRecords(Employees()).front();
  for (std::size_t i = 0; i < kPunchPairSize; ++i) {
    EXPECT_EQ(r[PunchPairOffset(0, kDay69) + i], 0) << i;
  }
}

TEST_F(ShiftsTest, RefusalsNameWhatIsWrongAndChangeNothing) {
  RecordBuilder full(Employee("5", {3}));
  // Fills every slot of 03-09 with the same 08:00 to 09:00 shift. The add finds no room there, and
  // the change cases have a pair in slot 0 to work on.
  for (int slot = 0; slot < kSlots; ++slot) full.Pair(slot, kDay69 - 1, {8, 0, 9, 0}, 3);
  // Employee 6 has two zones, so an add without a zone has no single one to fall back on.
  Plant({full.Build(), Employee("6", {1, 2})});
  using Run = std::function<std::optional<Refusal>(const Context&)>;
  // These wrappers copy their arguments and run nothing yet, which lets three commands with
  // different argument types share one table. Each command runs in the loop below, after the
  // file's text has been saved.
  auto add = [](ShiftAddArgs a) -> Run {
    return [a](const Context& c) { return RefusalOf(ShiftAdd(c, a)); };
  };
  auto change = [](ShiftChangeArgs a) -> Run {
    return [a](const Context& c) { return RefusalOf(ShiftChange(c, a)); };
  };
  auto del = [](ShiftDeleteArgs a) -> Run {
    return [a](const Context& c) { return RefusalOf(ShiftDelete(c, a)); };
  };
  const std::optional<std::string> none;
  // Each message is only a part of the full refusal. Some limits: equal times are a shift of no
  // length, not 24 hours; 06:00 to 23:00 is 17 hours, one over the limit; 2025-03-10 is refused
  // because it shares its day's slots with today.
  const struct {
    const char* what;
    Run run;
    int code;
    const char* message;
  } kCases[] = {
      {"ten slots full", add({"5", "03-09", "10:00", "11:00", none, std::nullopt, false}),
       admin::kExitFailed, "employee 5: all ten slots of 2026-03-09 are used"},
      {"no HH:MM", add({"5", "03-10", "8.30", "11:00", none, std::nullopt, false}),
       admin::kExitUsage, "--in \"8.30\": give the time as HH:MM (00:00 to 23:59)"},
      {"an out of 24:00", add({"5", "03-10", "08:00", "24:00", none, std::nullopt, false}),
       admin::kExitUsage, "--out \"24:00\": give the time as HH:MM"},
      {"several zones, none given",
       add({"6", "03-10", "08:00", "09:00", none, std::nullopt, false}), admin::kExitUsage,
       "employee 6 may clock in to zones 1,2: give the shift's zone with --zone Z"},
      {"zone 11", add({"6", "03-10", "08:00", "09:00", "11", std::nullopt, false}),
       admin::kExitUsage, "zone \"11\": zones are 1 to 10"},
      {"no length", add({"5", "03-10", "08:00", "08:00", none, std::nullopt, false}),
       admin::kExitFailed, "a shift of no length"},
      {"over 16 hours", add({"5", "03-10", "06:00", "23:00", none, std::nullopt, false}),
       admin::kExitFailed, "would be 17.00 hours, more than 16"},
      {"no such date", add({"5", "13-01", "08:00", "09:00", none, std::nullopt, false}),
       admin::kExitUsage, "--date \"13-01\": give the work day as MM-DD or YYYY-MM-DD"},
      {"after today", add({"5", "2026-03-11", "08:00", "09:00", none, std::nullopt, false}),
       admin::kExitUsage, "--date \"2026-03-11\" is after today (2026-03-10)"},
      {"a year back", add({"5", "2025-03-10", "08:00", "09:00", none, std::nullopt, false}),
       admin::kExitUsage, "is more than a year back: its day's slots hold 2026-03-10 now"},
      {"no such slot", change({"5", "03-09", "10", "09:00", none, none, false}), admin::kExitUsage,
       "--slot \"10\": give a slot 0 to 9, as show lists it"},
      {"slot empty", change({"5", "03-10", "0", "09:00", none, none, false}), admin::kExitFailed,
       "employee 5: slot 0 of 2026-03-10 is empty"},
      {"nothing to change", change({"5", "03-09", "0", none, none, none, false}), admin::kExitUsage,
       "give what changes: --in, --out or --zone"},
      {"the same shift", change({"5", "03-09", "0", "08:00", none, none, false}),
       admin::kExitFailed, "holds 08:00 to 09:00, zone 3 already; nothing to change"},
      {"delete of an empty slot", del({"5", "03-10", "3"}), admin::kExitFailed,
       "slot 3 of 2026-03-10 is empty"},
      {"nobody", del({"9", "03-10", "3"}), admin::kExitFailed,
       "employee.dat: no employee has the number 9"},
  };
  // The directory is made without JournalStart, so no baseline is taken. The audit at the end is
  // therefore not required to be empty, only to name no slot.
  std::filesystem::create_directory(JournalDir(dir_));
  // The cases run one after another on this same file, so each relies on the earlier ones having
  // written nothing.
  const std::string before = ReadText(Employees());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto refused = c.run(context_);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, c.code);
    EXPECT_THAT(refused->message, HasSubstr(c.message));
    EXPECT_FALSE(refused->unrecorded_failure);
  }
  EXPECT_EQ(ReadText(Employees()), before);
  // Nothing refused reached the journal as a change that happened.
  const std::vector<std::string> differences = Differences();
  for (const std::string& d : differences) EXPECT_THAT(d, testing::Not(HasSubstr("slot")));
}

TEST_F(ShiftsTest, AnMmDdDateIsTheLatestOnOrBeforeToday) {
  Plant({Employee("5", {3})});
  const struct {
    const char* typed;
    const char* date;
  } kCases[] = {{"03-10", "2026-03-10"},
                {"03-11", "2025-03-11"},
                {"01-01", "2026-01-01"},
                {"12-31", "2025-12-31"},
                {"2025-03-11", "2025-03-11"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    const auto added =
        ShiftAdd(context_, {"5", c.typed, "08:00", "09:00", std::nullopt, std::nullopt, false});
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(added->date, c.date);
  }
}

TEST_F(ShiftsTest, TheJournalFollowsEveryCorrection) {
  // This 5-hour shift is filed before the journal starts. The reports below leave it out until a
  // correction puts it into the journal.
  Plant({RecordBuilder(Employee("5", {3})).Pair(0, kDay69 - 1, {7, 0, 12, 0}, 3).Build()});
  StartJournal();
  // Lists the shifts from 03-08 to 03-10 in the order the journal read gives them, not by date,
  // with lengths in hundredths of an hour: 08:00 to 16:30 is 850.
  auto report = [&] {
    const admin::Date from{std::chrono::year{2026}, std::chrono::March, std::chrono::day{8}};
    const admin::Date to{std::chrono::year{2026}, std::chrono::March, std::chrono::day{10}};
    auto text_of = [](const admin::JournalShifts& read) {
      std::string text;
      for (const auto& s : read.shifts) {
        text += admin::DateText(s.work_date) + " " + std::to_string(s.hundredths) + ";";
      }
      return text;
    };
    // The station's read of the files' ends follows the corrections as the whole read does.
    const std::string text = text_of(admin::ReadJournalShifts(dir_, from, to));
    EXPECT_EQ(text_of(admin::ReadRecentJournalShifts(dir_, from, to)), text);
    return text;
  };
  ASSERT_TRUE(
      ShiftAdd(context_, {"5", "03-10", "08:00", "16:30", std::nullopt, std::nullopt, false}));
  ASSERT_TRUE(
      ShiftAdd(context_, {"5", "03-08", "22:00", "06:00", std::nullopt, std::nullopt, false}));
  EXPECT_THAT(Differences(), testing::IsEmpty());
  EXPECT_EQ(report(), "2026-03-10 850;2026-03-08 800;");
  // The longer shift is 9 hours, 900, and replaces the 850 entry. It also moves behind the 03-08
  // shift, because its latest journal entry is now the change.
  ASSERT_TRUE(
      ShiftChange(context_, {"5", "03-10", "0", std::nullopt, "17:00", std::nullopt, false}));
  EXPECT_THAT(Differences(), testing::IsEmpty());
  EXPECT_EQ(report(), "2026-03-08 800;2026-03-10 900;");
  ASSERT_TRUE(ShiftDelete(context_, {"5", "03-08", "0"}));
  EXPECT_THAT(Differences(), testing::IsEmpty());
  EXPECT_EQ(report(), "2026-03-10 900;");
  // A pair of the baseline (filed before the journal) changed and deleted is followed too.
  ASSERT_TRUE(
      ShiftChange(context_, {"5", "03-09", "0", std::nullopt, "13:00", std::nullopt, false}));
  EXPECT_THAT(Differences(), testing::IsEmpty());
  EXPECT_EQ(report(), "2026-03-10 900;2026-03-09 600;");
  ASSERT_TRUE(ShiftDelete(context_, {"5", "03-09", "0"}));
  EXPECT_THAT(Differences(), testing::IsEmpty());
  EXPECT_EQ(report(), "2026-03-10 900;");
}

TEST_F(ShiftsTest, VerifyNamesACorrectionTheFileDoesNotHold) {
  Plant({Employee("5", {3})});
  StartJournal();
  ASSERT_TRUE(
      ShiftAdd(context_, {"5", "03-10", "08:00", "16:30", std::nullopt, std::nullopt, false}));
  ASSERT_TRUE(ShiftDelete(context_, {"5", "03-10", "0"}));
  // The last delete undone: a change the next one finishes, not a difference.
  std::vector<Record> records = ReadRecords(Employees());
  Record undone = records[0];
  // Puts the pair back without the journal: the journal's last entry says deleted while the file
  // still holds 08:00 to 16:30.
  WritePunchPair(undone, 0, kDay69, {8, 0, 16, 50}, 3);
  WriteEmployeeFile(Employees(), {undone});
  const auto interrupted = admin::AuditJournal(dir_, ReadRecords(Employees()));
  EXPECT_THAT(interrupted.differences, testing::IsEmpty());
  // Asserted, not expected, because the next line indexes the first element.
  ASSERT_EQ(interrupted.interrupted.size(), 1u);
  EXPECT_THAT(interrupted.interrupted[0], HasSubstr("the shift-delete of"));
  // A later change made, then the deleted pair written back behind the journal's back.
  ASSERT_TRUE(
      ShiftAdd(context_, {"5", "03-09", "08:00", "09:00", std::nullopt, std::nullopt, false}));
  // The copy read earlier is out of date. Writing it back would lose the shift just added on 03-09
  // and cause a second difference.
  records = ReadRecords(Employees());
  EXPECT_FALSE(admin::UsedPair(records[0], 0, kDay69)) << "the delete was finished first";
  WritePunchPair(records[0], 0, kDay69, {8, 0, 16, 50}, 3);
  WriteEmployeeFile(Employees(), records);
  const auto differences = Differences();
  ASSERT_EQ(differences.size(), 1u);
  EXPECT_THAT(differences[0], HasSubstr("03-10 slot 0: holds 08:00 to 16:30 zone 3, which"));
  EXPECT_THAT(differences[0], HasSubstr("deleted (its change never happened"));
}

}  // namespace
}  // namespace ferrow::ops
