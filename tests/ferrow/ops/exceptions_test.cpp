// Exceptions from the journal: a missed clock-out a station found and a clock-in open longer
// than the longest shift are listed until a shift add --resolves or a dismissal settles them;
// the settling commands refuse an id that names nothing to settle, or another employee's.
#include "ferrow/ops/exceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "ferrow/journal/journal.h"
#include "ferrow/journal/journal_audit.h"
#include "ferrow/ops/check.h"
#include "ferrow/ops/dismiss.h"
#include "ferrow/ops/history.h"
#include "ferrow/ops/journal_start.h"
#include "ferrow/ops/shift_add.h"
#include "ferrow/ops/shift_change.h"
#include "tests/support/ops_fixture.h"
#include "tests/support/record_builder.h"
#include "tests/support/zone_names.h"

namespace ferrow::ops {
namespace {

using testing::HasSubstr;
using testing_support::OpsTest;
using testing_support::ReadRecords;

// Any number but "5" gets the last name Six, so the helper suits just the two employees planted
// here. Zone 3 is the one zone given, and the employee starts clocked out with free slots, so any
// pair or clock-in found later was put there by a test.
Record Employee(const std::string& number) {
  return RecordBuilder()
      .Name("Ann", number == "5" ? "Five" : "Six")
      .Number(number)
      .Zones({3})
      .ClockedOut()
      .SlotsFree()
      .Build();
}

// Joins the listing into one string, in the order listed, so that a single comparison checks ids,
// kinds, order and count. A refusal becomes text too, so it can't pass for an empty listing and
// its message shows up in the failure.
std::string Ids(const Outcome<ExceptionsResult>& listed) {
  if (!listed) return "refused: " + listed.error().message;
  std::string ids;
  for (const ExceptionRow& row : listed->rows) ids += row.id + " " + row.kind + ";";
  return ids;
}

class ExceptionsTest : public OpsTest {
 protected:
  // Employee 6 clocked in at the front desk on 03-08 08:00 and forgot to clock out; on 03-09 at
  // 08:05 the station found it (front:2) and clocked them in anew (front:3), open since.
  void SetUp() override {
    // The order fixes the record numbers: employee 5 is record 0 and employee 6 is record 1, which
    // the journal subjects below have to match. The planted clock-in of 8 hours and 8 hundredths
    // is 08:05, the state that the last event appended below leaves behind.
    Plant(
        {Employee("5"),
         RecordBuilder(Employee("6")).ClockedIn({.zone = 3, .hour = 8, .hundredths = 8}).Build()});
    // The journal starts at 07:00, an hour before the first event appended, so its events stand in
    // time order.
    clock_.Set(MakeReading(2026, 3, 8, 7, 0));
    ASSERT_TRUE(JournalStart(context_));
    // The station's name and the order of its appends make the ids: the first clock-in is front:1,
    // the missed clock-out front:2, the new clock-in front:3. An append put between them would
    // shift the ids that the tests name.
    JournalWriter front(dir_, "front", "front");
    const EventSubject six{"6", 1};
    ASSERT_EQ(front.Append(MakeReading(2026, 3, 8, 8, 0), six, ClockInEvent{3, {8, 0}}).status,
              AppendStatus::kWritten);
    // From 03-08 08:00 to 03-09 08:05 is 24 hours and 5 minutes, 24.08 in hours.
    ASSERT_EQ(front
                  .Append(MakeReading(2026, 3, 9, 8, 5), six,
                          MissedClockOutEvent{"2026-03-08T08:00:00+00:00", 3, {8, 0}, 24.08})
                  .status,
              AppendStatus::kWritten);
    ASSERT_EQ(front.Append(MakeReading(2026, 3, 9, 8, 5), six, ClockInEvent{3, {8, 8}}).status,
              AppendStatus::kWritten);
    // The present for the tests: front:3 has been open since 03-09 08:05, which makes 33 hours 55
    // minutes, or about 33.92 hours.
    clock_.Set(MakeReading(2026, 3, 10, 18, 0));
  }
  // Works on a copy, so context_ keeps no trace of the reason and one test can try a command both
  // with and without it. A null reason leaves the copy as the fixture made it.
  Context WithReason(const char* reason) const {
    Context c = context_;
    if (reason != nullptr) c.reason = reason;
    return c;
  }
  // Reads the employee file afresh at each call and audits the journal against it. An empty answer
  // means that both tell the same story at that moment.
  std::vector<std::string> Differences() {
    return admin::AuditJournal(dir_, ReadRecords(dir_ / kEmployeeFileName)).differences;
  }
};

TEST_F(ExceptionsTest, ListsTheMissedClockOutAndTheClockInOpenTooLong) {
  const auto listed = ListExceptions(context_, kDefaultMaxShiftHours);
  ASSERT_TRUE(listed) << listed.error().message;
  // Checked with ASSERT because the rows are indexed below: a shorter listing has to end the test
  // here.
  ASSERT_EQ(Ids(listed), "front:2 missed-clock-out;front:3 open;");
  const ExceptionRow& missed = listed->rows[0];
  EXPECT_EQ(missed.number, "6");
  EXPECT_EQ(missed.name, "Ann Six");
  EXPECT_EQ(missed.clock_in_date, "2026-03-08");
  EXPECT_EQ(missed.clock_in, (StoredClock{8, 0}));
  EXPECT_EQ(missed.zone, 3);
  EXPECT_EQ(missed.station, "front");
  // Compared exactly, as this is the figure written in the journal event. The open clock-in
  // further down is measured against the clock, hence the tolerance there.
  EXPECT_EQ(missed.hours_open, 24.08);
  const ExceptionRow& open = listed->rows[1];
  EXPECT_EQ(open.clock_in_date, "2026-03-09");
  ASSERT_TRUE(open.hours_open);
  EXPECT_NEAR(*open.hours_open, 33.92, 0.01);
  // Open for 33.9 hours: not too long for a longest shift of 40, nor with no limit.
  EXPECT_EQ(Ids(ListExceptions(context_, 40)), "front:2 missed-clock-out;");
  // Zero switches the limit off instead of making every clock-in too long. The missed clock-out
  // stays listed under any limit tried here, since the station has journaled it as a finding. A
  // negative limit is refused.
  EXPECT_EQ(Ids(ListExceptions(context_, 0)), "front:2 missed-clock-out;");
  EXPECT_FALSE(ListExceptions(context_, -1));
  EXPECT_THAT(Differences(), testing::IsEmpty());
}

TEST_F(ExceptionsTest, AShiftFiledForTheMissedClockOutSettlesIt) {
  // No zone is given, yet the pair is filed in zone 3, as the history test further down shows. The
  // id in the sixth place is what ties the shift to the exception.
  const auto filed =
      ShiftAdd(WithReason("left at 16:00"),
               {"6", "03-08", "08:00", "16:00", std::nullopt, std::string("front:2"), false});
  ASSERT_TRUE(filed) << filed.error().message;
  // Filing the shift settles the exception it names and no more: the same employee's later
  // clock-in is still open.
  EXPECT_EQ(Ids(ListExceptions(context_, kDefaultMaxShiftHours)), "front:3 open;");
  EXPECT_THAT(Differences(), testing::IsEmpty());
  // Settled once: a second shift cannot settle it again.
  const auto again = ShiftAdd(
      context_, {"6", "03-08", "08:00", "16:00", std::nullopt, std::string("front:2"), false});
  ASSERT_FALSE(again);
  // The message is checked so that a refusal for another fault in these repeated arguments
  // wouldn't pass.
  EXPECT_THAT(again.error().message, HasSubstr("exception front:2 is settled already"));
}

TEST_F(ExceptionsTest, ResolvesAndDismissRefuseWhatTheyCannotSettle) {
  const std::string before = ReadText(dir_ / kEmployeeFileName);
  // Each row breaks one rule. front:2 is a true missed clock-out but belongs to employee 6, and
  // front:3 does belong to employee 6 but is of the wrong kind.
  const struct {
    const char* what;
    const char* number;
    const char* id;
    const char* message;
  } kCases[] = {
      {"no such id", "6", "front:99", "exception front:99: no exception has this id"},
      {"another's", "5", "front:2", "is the missed clock-out of employee 6, not of employee 5"},
      {"an open clock-in", "6", "front:3", "names an open clock-in, not a missed clock-out"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto refused = ShiftAdd(
        context_, {c.number, "03-08", "08:00", "16:00", std::nullopt, std::string(c.id), false});
    ASSERT_FALSE(refused);
    // A failure, not bad usage: the arguments are well formed and it is the journal that speaks
    // against them. None of these calls carries a reason, and the refusal is still about the id.
    EXPECT_EQ(refused.error().code, admin::kExitFailed);
    EXPECT_THAT(refused.error().message, HasSubstr(c.message));
  }
  // The whole text is compared, so a pair written before the id was checked would show.
  EXPECT_EQ(ReadText(dir_ / kEmployeeFileName), before);
  // The id is good here, so the missing reason is what makes this bad usage. The next call has a
  // reason and fails on its id instead.
  const auto no_reason = Dismiss(context_, {"front:3", kDefaultMaxShiftHours});
  ASSERT_FALSE(no_reason);
  EXPECT_EQ(no_reason.error().code, admin::kExitUsage);
  EXPECT_FALSE(Dismiss(WithReason("x"), {"front:99", kDefaultMaxShiftHours}));
  EXPECT_EQ(Ids(ListExceptions(context_, kDefaultMaxShiftHours)),
            "front:2 missed-clock-out;front:3 open;");
}

TEST_F(ExceptionsTest, ADismissalSettlesEitherKindWithoutFilingAnything) {
  const std::string before = ReadText(dir_ / kEmployeeFileName);
  // front:3 is an exception just under a limit below its 33.92 hours, so Dismiss is given the same
  // limit as the listing.
  const auto dismissed =
      Dismiss(WithReason("came back, worked on"), {"front:3", kDefaultMaxShiftHours});
  ASSERT_TRUE(dismissed) << dismissed.error().message;
  EXPECT_EQ(dismissed->dismissed.kind, kOpenKind);
  ASSERT_TRUE(Dismiss(WithReason("was on leave"), {"front:2", kDefaultMaxShiftHours}));
  EXPECT_EQ(Ids(ListExceptions(context_, kDefaultMaxShiftHours)), "");
  // Employee 6 is still clocked in after both dismissals: they are kept in the journal and leave
  // the employee file as it was. The audit has to accept that too.
  EXPECT_EQ(ReadText(dir_ / kEmployeeFileName), before);
  EXPECT_THAT(Differences(), testing::IsEmpty());
}

TEST_F(ExceptionsTest, WithoutTheJournalThereIsNothingToListOrSettle) {
  // Takes away the journal that SetUp started. A missing directory is what counts as the journal
  // being off.
  std::filesystem::remove_all(JournalDir(dir_));
  const auto listed = ListExceptions(context_, kDefaultMaxShiftHours);
  ASSERT_TRUE(listed);
  // Listing without a journal is an answer, not a refusal, and the flag tells it apart from a
  // journal with no exceptions. Settling has nowhere to write its event and is refused, even with
  // a reason.
  EXPECT_FALSE(listed->journal_on);
  const auto refused = Dismiss(WithReason("x"), {"front:2", kDefaultMaxShiftHours});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message, HasSubstr("needs the journal, which is off"));
}

}  // namespace
}  // namespace ferrow::ops

namespace ferrow::ops {
namespace {

// One finding to a line, with a refusal turned into text, so that a comparison with empty text
// fails when the check itself was refused.
std::string FindingsText(const Outcome<CheckResult>& checked) {
  if (!checked) return "refused: " + checked.error().message;
  std::string text;
  for (const admin::Finding& f : checked->findings) text += admin::FindingText(f) + "\n";
  return text;
}

TEST_F(ExceptionsTest, CheckNamesAShiftFiledLongAfterItsClockInUntilItIsCorrected) {
  // Employee 5 clocked in on 03-08 at 08:00 and out the next morning at 08:05: the old station
  // filed five minutes under 03-09, 24 hours after the clock-in.
  Record five = Employee("5");
  // Day 68 is 03-09: days count from 0 and February has 29, so 31 + 29 + 8 = 68. The pair runs
  // from 8.00 to 8.08, the five minutes of the wrongly filed shift.
  WritePunchPair(five, 0, 68, {8, 0, 8, 8}, 3);
  // Record 1 is read back instead of built anew, so employee 6 keeps the clock-in that SetUp
  // planted, and writing the two in the same order keeps their record numbers.
  Record six = ReadRecords(dir_ / kEmployeeFileName)[1];
  WriteEmployeeFile(dir_ / kEmployeeFileName, {five, six});
  JournalWriter back(dir_, "back", "back");
  const EventSubject subject{"5", 0};
  ASSERT_EQ(back.Append(MakeReading(2026, 3, 8, 8, 0), subject, ClockInEvent{3, {8, 0}}).status,
            AppendStatus::kWritten);
  // Day, slot, times and zone repeat the pair written above. This event is back:2 and the clock-in
  // before it back:1, as a second station counts its own events.
  ASSERT_EQ(
      back.Append(MakeReading(2026, 3, 9, 8, 5), subject, ClockOutEvent{68, 0, {8, 0}, {8, 8}, 3})
          .status,
      AppendStatus::kWritten);
  const std::string found = FindingsText(Check(context_, kDefaultMaxShiftHours));
  EXPECT_THAT(found,
              HasSubstr("record 0 (number 5), offset " + std::to_string(PunchPairOffset(0, 68)) +
                        ": 03-09 slot 0: the clock-out of back:2 came 24.08 hours after "
                        "its clock-in of 2026-03-08 08:00, more than --max-shift 16.00"));
  // The offset counts from the start of the file: one whole record for employee 5, then the
  // clock-in's place within the record. 33 hours 55 minutes are 33.9167 hours, which the finding
  // gives as 33.91.
  EXPECT_THAT(found, HasSubstr("record 1 (number 6), offset " +
                               std::to_string(kRecordSize + kClockInOffset) +
                               ": the clock-in of front:3 (2026-03-09 08:05) is open 33.91 hours"));
  // 40 hours lie above both 24.08 and 33.91, and 0 means no limit. Empty text also shows that the
  // check finds nothing else in these files.
  EXPECT_EQ(FindingsText(Check(context_, 40)), "");
  EXPECT_EQ(FindingsText(Check(context_, 0)), "");
  // Corrected, the pair is no longer named; dismissed, nor is the clock-in.
  ASSERT_TRUE(ShiftChange(WithReason("forgot"),
                          {"5", "03-09", "0", std::nullopt, "16:00", std::nullopt, false}));
  // The two findings are settled in different ways: the pair by correcting its day and slot, the
  // open clock-in by its event id.
  ASSERT_TRUE(Dismiss(WithReason("works a double"), {"front:3", kDefaultMaxShiftHours}));
  EXPECT_EQ(FindingsText(Check(context_, kDefaultMaxShiftHours)), "");
}

}  // namespace
}  // namespace ferrow::ops

namespace ferrow::ops {
namespace {

TEST_F(ExceptionsTest, HistoryTellsTheMissedClockOutAndItsSettlingInWords) {
  ASSERT_TRUE(ShiftAdd(WithReason("left at 16:00"), {"6", "03-08", "08:00", "16:00", std::nullopt,
                                                     std::string("front:2"), false}));
  ASSERT_TRUE(Dismiss(WithReason("works a double"), {"front:3", kDefaultMaxShiftHours}));
  // Filtering by employee 6 leaves out the journal's own start, which belongs to no employee.
  const auto history = History(context_, {std::string("6"), std::nullopt, std::nullopt});
  ASSERT_TRUE(history) << history.error().message;
  std::string text;
  for (const HistoryEvent& e : history->events) text += e.event + ": " + e.what + "\n";
  // The whole text is compared, so order and wording both count. The stored 8 hundredths of an
  // hour are 4.8 minutes and read as 08:05. The shift and the dismissal follow as events of their
  // own, each with its reason, and the missed clock-out they look back on keeps its line.
  EXPECT_EQ(text,
            "clock-in: zone 3, in 08:00\n"
            "missed-clock-out: no clock-out since 2026-03-08 08:00, zone 3, open 24.08 hours, "
            "cleared\n"
            "clock-in: zone 3, in 08:05\n"
            "shift-add: 2026-03-08 slot 0, 08:00 to 16:00, zone 3 added, resolves front:2; "
            "reason: left at 16:00\n"
            "dismiss: exception front:3 dismissed; reason: works a double\n");
}

}  // namespace
}  // namespace ferrow::ops
