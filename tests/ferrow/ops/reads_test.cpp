// The operations that only read answer with the employees, pairs and events as typed values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ferrow/journal/journal.h"
#include "ferrow/ops/add.h"
#include "ferrow/ops/history.h"
#include "ferrow/ops/journal_start.h"
#include "ferrow/ops/list.h"
#include "ferrow/ops/show.h"
#include "ferrow/ops/verify.h"
#include "tests/support/ops_fixture.h"
#include "tests/support/record_builder.h"
#include "tests/support/zone_names.h"

namespace ferrow::ops {
namespace {

using testing::HasSubstr;

using ReadsTest = testing_support::OpsTest;

TEST_F(ReadsTest, ListKeepsRemovedEmployeesMarkedAndWarnsAboutAPartialTail) {
  // Employee 1 is clocked in in zone 2, though zone 1 is the one assigned. The zone listed has to
  // be that of the clock-in.
  Plant({RecordBuilder()
             .Name("A", "B")
             .Number("1")
             .Zones({1})
             .ClockedIn({.zone = 2, .hour = 7})
             .Build(),
         RecordBuilder().Name("C", "D").Number("2").Zones({1}).Removed().Build()});
  // Two whole records plus 5 bytes: the tail is too short for a third employee and must end up as
  // a warning, with the whole records still listed.
  std::filesystem::resize_file(dir_ / kEmployeeFileName, 2 * kRecordSize + 5);
  const auto listed = List(context_);
  ASSERT_TRUE(listed) << listed.error().message;
  ASSERT_EQ(listed->employees.size(), 2u);
  EXPECT_TRUE(listed->employees[0].clocked_in);
  EXPECT_EQ(listed->employees[0].zone, 2);
  EXPECT_TRUE(listed->employees[1].removed);
  // A removed employee keeps a place in the list, so positions still match the records, but the
  // number is replaced by a marker.
  EXPECT_EQ(listed->employees[1].number, "(removed)");
  EXPECT_EQ(listed->zone_names[1], kZoneNames[1]);
  ASSERT_EQ(listed->warnings.size(), 1u);
  EXPECT_THAT(listed->warnings[0], HasSubstr("ends in a partial record of 5 bytes"));
}

TEST_F(ReadsTest, ShowCountsTheSoundPairsAndNamesTheDamagedOnes) {
  // The first pair runs from 8.00 to 12.50, 450 hundredths. The second has hour 25, and although
  // 25 to 26 would work out as one hour, it must not count.
  Plant({RecordBuilder()
             .Name("A", "B")
             .Number("1")
             .Zones({1})
             .SlotsFree()
             .Pair(0, 69, {.in_hour = 8, .out_hour = 12, .out_hundredths = 50}, 1)
             .Pair(1, 69, {.in_hour = 25, .out_hour = 26}, 1)
             .Build()});
  const auto shown = Show(context_, "1");
  ASSERT_TRUE(shown) << shown.error().message;
  ASSERT_EQ(shown->pairs.size(), 2u);
  EXPECT_EQ(shown->pairs[0].worked, 450);
  EXPECT_TRUE(shown->pairs[0].defect.empty());
  EXPECT_EQ(shown->pairs[1].defect, "in hour 25 is over 23");
  // 450 and not 550: the damaged pair is shown with its defect but adds nothing to the total.
  EXPECT_EQ(shown->total, 450);

  // Not finding anyone is an answer for FindEmployee, with no employee in it, but a refusal for
  // Show, which has nothing to show.
  const auto nobody = FindEmployee(context_, "9");
  ASSERT_TRUE(nobody);
  EXPECT_FALSE(nobody->employee);
  const auto refused = Show(context_, "9");
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message, HasSubstr("no employee has the number 9"));
}

TEST_F(ReadsTest, HistoryFiltersByNumberAndRefusesWithoutAJournal) {
  Plant({});
  const auto off = History(context_, {});
  ASSERT_FALSE(off);
  EXPECT_THAT(off.error().message, HasSubstr("no journal here"));
  // The directory is enough to turn the journal on; from here the two Adds leave events to read.
  std::filesystem::create_directories(JournalDir(dir_));
  ASSERT_TRUE(Add(context_, {"1", "A", "B", "1"}));
  ASSERT_TRUE(Add(context_, {"2", "C", "D", "1"}));
  const auto two = History(context_, {"2", std::nullopt, std::nullopt});
  ASSERT_TRUE(two) << two.error().message;
  // The Add of employee 1 is filtered out. The event left names record 1, as the first employee
  // took record 0, and gives it as text.
  ASSERT_EQ(two->events.size(), 1u);
  EXPECT_EQ(two->events[0].event, "add");
  EXPECT_EQ(two->events[0].number, "2");
  EXPECT_EQ(two->events[0].record, "1");
  // Both dates are well formed, but the first comes after the second. That is bad usage, not an
  // empty history.
  const auto backwards = History(context_, {std::nullopt, "2026-03-10", "2026-03-09"});
  ASSERT_FALSE(backwards);
  EXPECT_EQ(backwards.error().code, admin::kExitUsage);
}

TEST_F(ReadsTest, VerifyAnswersTheDifferencesAsAResultAndRefusesWithoutAJournal) {
  Plant({});
  const auto off = Verify(context_);
  ASSERT_FALSE(off);
  EXPECT_THAT(off.error().message, HasSubstr("no journal here; ferrow-admin journal start"));
  // Started on an empty employee file, so the journal accounts for the employee added next from
  // the beginning.
  ASSERT_TRUE(JournalStart(context_));
  ASSERT_TRUE(Add(context_, {"1", "A", "B", "1"}));
  const auto agree = Verify(context_);
  ASSERT_TRUE(agree) << agree.error().message;
  EXPECT_THAT(agree->differences, testing::IsEmpty());
  // The start of the journal and the Add make two events, both in one journal file.
  EXPECT_EQ(agree->events, 2u);
  EXPECT_EQ(agree->files, 1u);
  EXPECT_EQ(agree->employee_file, dir_ / kEmployeeFileName);

  // The record renamed behind the journal's back.
  Plant({RecordBuilder().Name("X", "B").Number("1").Zones({1}).ClockedOut().SlotsFree().Build()});
  const auto differ = Verify(context_);
  // Differences are a result and not a refusal: the check itself worked. Planting wrote the name X
  // where the journal has A, without an event, so the one difference names record 0.
  ASSERT_TRUE(differ) << differ.error().message;
  EXPECT_THAT(differ->differences, testing::ElementsAre(HasSubstr("record 0")));
}

}  // namespace
}  // namespace ferrow::ops
