// The operations on whole files and the report answer with what they found and did.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ferrow/journal/journal.h"
#include "ferrow/ops/check.h"
#include "ferrow/ops/clock_out.h"
#include "ferrow/ops/compact.h"
#include "ferrow/ops/init.h"
#include "ferrow/ops/repair.h"
#include "ferrow/ops/report.h"
#include "tests/support/ops_fixture.h"
#include "tests/support/record_builder.h"
#include "tests/support/zone_names.h"

namespace ferrow::ops {
namespace {

using testing::HasSubstr;

// All employees made here share the name A B and differ by number alone, which matters where a
// report is filtered by name.
Record Employee(const std::string& number) {
  return RecordBuilder().Name("A", "B").Number(number).Zones({1}).ClockedOut().SlotsFree().Build();
}

// Fills in the usual form, by day and without overtime, so a test names just what it changes. The
// remaining fields of ReportArgs keep their defaults; a case that needs them spells out the whole
// list.
ReportArgs Asked(std::string from, std::string to, std::string by = "day",
                 std::optional<double> overtime_after = std::nullopt) {
  return {std::move(from), std::move(to), std::move(by), overtime_after};
}

class FilesTest : public testing_support::OpsTest {
 protected:
  // Built on each call from the fixture's directory, where the operations look for the file too.
  std::filesystem::path EmployeeFile() const { return dir_ / kEmployeeFileName; }
};

TEST_F(FilesTest, InitSaysWhichFileItKeptAndRefusesToKeepBoth) {
  // Nothing is planted beforehand, so both files are made new and neither is reported as kept.
  const auto made = Init(context_, {{"Dock"}, false});
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_FALSE(made->kept_employees);
  EXPECT_FALSE(made->kept_zones);
  // Leaves the zone file standing alone, so the next Init has one file to make and one to keep.
  std::filesystem::remove(EmployeeFile());
  const auto again = Init(context_, {});
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_FALSE(again->kept_employees);
  EXPECT_TRUE(again->kept_zones);
  // The call before made the missing file, so now both exist and there is nothing left to make.
  // That is refused as a failure instead of passing as an Init with no effect.
  const auto refused = Init(context_, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, admin::kExitFailed);
  EXPECT_THAT(refused.error().message, HasSubstr("exists already, and so does tcinit.dat"));
}

TEST_F(FilesTest, CompactAndRepairCountWhatTheyDid) {
  // The removed employee stands between two others, so compacting has to close a gap and not just
  // cut the end off.
  WriteEmployeeFile(EmployeeFile(),
                    {Employee("1"), RecordBuilder(Employee("2")).Removed().Build(), Employee("3")});
  WriteZoneFile(dir_ / kZoneFileName);
  const auto compacted = Compact(context_, false);
  ASSERT_TRUE(compacted) << compacted.error().message;
  EXPECT_EQ(compacted->dropped, 1u);
  EXPECT_EQ(compacted->kept, 2u);

  // Compacting left two records; growing the file by 7 bytes gives it the partial third record
  // that repair looks for.
  std::filesystem::resize_file(EmployeeFile(), 2 * kRecordSize + 7);
  const auto repaired = Repair(context_);
  ASSERT_TRUE(repaired) << repaired.error().message;
  EXPECT_EQ(repaired->tail_bytes, 7u);
  EXPECT_EQ(repaired->whole, 2u);
  // The partial tail is moved, not thrown away: its 7 bytes end up in the side file, and the
  // employee file is cut back to its two whole records.
  EXPECT_EQ(std::filesystem::file_size(repaired->side), 7u);
  EXPECT_EQ(std::filesystem::file_size(EmployeeFile()), 2 * kRecordSize);
}

TEST_F(FilesTest, TheDayReportSumsDaysAndNamesThePairsItLeftOut) {
  // Pair takes the slot, the day and the zone around the times; day 68 is 03-09 and day 69 is
  // 03-10. The pair in slot 1 is damaged on purpose, as its 99 hundredths are past the highest
  // value allowed, 98.
  WriteEmployeeFile(
      EmployeeFile(),
      {RecordBuilder(Employee("1"))
           .Pair(0, 68, {.in_hour = 8, .out_hour = 12}, 1)
           .Pair(0, 69, {.in_hour = 9, .out_hour = 10, .out_hundredths = 50}, 2)
           .Pair(1, 69, {.in_hour = 9, .in_hundredths = 99, .out_hour = 10}, 2)
           .Build(),
       RecordBuilder(Employee("2")).Pair(0, 69, {.in_hour = 7, .out_hour = 8}, 1).Build()});
  WriteZoneFile(dir_ / kZoneFileName);
  const auto report = DayReport(context_, {68, 69});
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(report->days, (std::vector<int>{68, 69}));
  // Totals are in hundredths of an hour. Day 68 has 8 to 12, which is 400. Day 69 has 9.00 to
  // 10.50 and 7 to 8, so 150 + 100 = 250; the damaged pair adds nothing.
  EXPECT_EQ(report->day_totals, (std::vector<int>{400, 250}));
  // A pair left out is still reported, with its record, slot and defect, so that a total that
  // seems short can be explained. The size is asserted before the entry is read.
  ASSERT_EQ(report->left_out.size(), 1u);
  EXPECT_EQ(report->left_out[0].record, 0u);
  EXPECT_EQ(report->left_out[0].slot, 1);
  EXPECT_EQ(report->left_out[0].defect, "in hundredths 99 are over 98");

  const auto checked = Check(context_);
  ASSERT_TRUE(checked) << checked.error().message;
  // The check comes to one finding as well, in the same record as the pair the report left out.
  ASSERT_EQ(checked->findings.size(), 1u);
  EXPECT_EQ(checked->findings[0].record, 0u);
}

TEST_F(FilesTest, AReportGivesOnlyTheEmployeesAndTheZoneItsFilterKeeps) {
  // Employee 1 has hours in zones 1 and 2, employee 2 in zone 1 alone, so an employee filter and a
  // zone filter give different totals. The open clock-in is for the journal part below.
  WriteEmployeeFile(
      EmployeeFile(),
      {RecordBuilder(Employee("1"))
           .Pair(0, 68, {.in_hour = 8, .out_hour = 12}, 1)
           .Pair(0, 69, {.in_hour = 9, .out_hour = 10, .out_hundredths = 50}, 2)
           .ClockedIn({.zone = 1, .hour = 8})
           .Build(),
       RecordBuilder(Employee("2")).Pair(0, 69, {.in_hour = 7, .out_hour = 8}, 1).Build()});
  WriteZoneFile(dir_ / kZoneFileName);
  // The function decides by number and name; zone 0 stands for every zone.
  const ReportFilter second{
      [](const std::string& number, const std::string&) { return number == "2"; }, 0};
  const auto only_two = DayReport(context_, {68, 69}, second);
  ASSERT_TRUE(only_two) << only_two.error().message;
  ASSERT_EQ(only_two->sheets.size(), 1u);
  EXPECT_EQ(only_two->sheets[0].number, "2");
  // Day 68 stays in the totals with 0, although the one employee kept has no hours on it.
  EXPECT_EQ(only_two->day_totals, (std::vector<int>{0, 100}));
  // An empty function keeps every employee, so the zone alone filters here.
  const auto zone_two = DayReport(context_, {68, 69}, {{}, 2});
  ASSERT_TRUE(zone_two) << zone_two.error().message;
  ASSERT_EQ(zone_two->sheets.size(), 2u);
  EXPECT_EQ(zone_two->sheets[0].total, 150);
  // Employee 2 has no hours in zone 2 but keeps a sheet without rows. The employee filter drops
  // whole sheets, as the single sheet above shows, while the zone filter drops rows.
  EXPECT_TRUE(zone_two->sheets[1].rows.empty());
  EXPECT_EQ(zone_two->day_totals, (std::vector<int>{0, 150}));

  // From the journal: employee 1's clock-out in zone 1, kept by its name, not by zone 2.
  std::filesystem::create_directories(JournalDir(dir_));
  // Closes the clock-in of 08:00 at 12:00, which is 400 hundredths in zone 1. The journal
  // directory has to exist by now, or the full-date report below would have no event to read.
  ASSERT_TRUE(ClockOut(context_, {"1", "12:00", "03-10", std::nullopt}));
  // Both employees are called A B, so the filter keeps both. Employee 2 still gets no row, because
  // the planted pair is in the employee file and not in the journal.
  const auto by_name = [](const std::string&, const std::string& name) { return name == "A B"; };
  const auto named = Report(context_, Asked("2026-03-10", "2026-03-10"), {by_name, 1});
  ASSERT_TRUE(named) << named.error().message;
  const auto& hours = std::get<HoursReportResult>(*named);
  ASSERT_EQ(hours.rows.size(), 1u);
  EXPECT_EQ(hours.rows[0].hundredths, 400);
  const auto elsewhere = Report(context_, Asked("2026-03-10", "2026-03-10"), {by_name, 2});
  ASSERT_TRUE(elsewhere) << elsewhere.error().message;
  EXPECT_TRUE(std::get<HoursReportResult>(*elsewhere).rows.empty());
  // With the zone that matches nothing the rows vanish, but the day keeps its total of 0.
  EXPECT_EQ(std::get<HoursReportResult>(*elsewhere).day_totals[0].second, 0);
}

TEST_F(FilesTest, FullDatesReportFromTheJournalAndMonthDaysFromTheEmployeeFile) {
  WriteEmployeeFile(EmployeeFile(),
                    {RecordBuilder(Employee("1")).ClockedIn({.zone = 1, .hour = 8}).Build()});
  WriteZoneFile(dir_ / kZoneFileName);
  // With no journal directory, the form by month and day is the one on offer. Once the directory
  // exists, even empty, the choice changes to full dates.
  EXPECT_EQ(BestReportForm(context_), ReportForm::kDays);
  const auto off = Report(context_, Asked("2026-03-10", "2026-03-10"));
  ASSERT_FALSE(off);
  // The dates themselves are good, so this is a failure and not bad usage.
  EXPECT_EQ(off.error().code, admin::kExitFailed);
  EXPECT_THAT(off.error().message, HasSubstr("no journal here; a report by full dates reads it"));

  std::filesystem::create_directories(JournalDir(dir_));
  EXPECT_EQ(BestReportForm(context_), ReportForm::kFullDates);
  // Goes into both the employee file and the journal, which is why the two reports below agree on
  // 400 though they read different sources.
  ASSERT_TRUE(ClockOut(context_, {"1", "12:00", "03-10", std::nullopt}));
  const auto full = Report(context_, Asked("2026-03-09", "2026-03-10"));
  ASSERT_TRUE(full) << full.error().message;
  // The form of the dates decides which result the variant holds. get_if gives a null pointer for
  // the other one, so the ASSERT ends the test before it is used.
  const auto* hours = std::get_if<HoursReportResult>(&*full);
  ASSERT_NE(hours, nullptr);
  ASSERT_EQ(hours->rows.size(), 1u);
  EXPECT_EQ(hours->rows[0].number, "1");
  EXPECT_EQ(hours->rows[0].hundredths, 400);
  EXPECT_EQ(hours->names.at("1"), (std::pair<std::string, std::string>{"A", "B"}));
  ASSERT_EQ(hours->day_totals.size(), 2u);
  // The range runs over two days and the work was on the second: a day without hours is still
  // listed, in its place.
  EXPECT_EQ(hours->day_totals[0].second, 0);
  EXPECT_EQ(hours->day_totals[1].second, 400);

  const auto days = Report(context_, Asked("03-10", "03-10"));
  ASSERT_TRUE(days) << days.error().message;
  const auto* sheet = std::get_if<DayReportResult>(&*days);
  ASSERT_NE(sheet, nullptr);
  // 03-10 is day 69, counting from 0 with a February of 29 days: 31 + 29 + 9.
  EXPECT_EQ(sheet->range.from, 69);
  EXPECT_EQ(sheet->day_totals, (std::vector<int>{400}));
}

TEST_F(FilesTest, AReportWhoseDatesFitNeitherFormIsBadUsage) {
  struct Case {
    ReportArgs args;
    const char* says;
  };
  // Each case breaks one rule, from mixed date forms to an overtime limit of 169 hours, one more
  // than the 7 times 24 of a week. That limit is tried by day and by week, since both forms have
  // to refuse it.
  const Case kCases[] = {
      {Asked("2026-03-10", "03-10"), "give both as YYYY-MM-DD, or both as MM-DD"},
      {Asked("03-09", "03-10", "week"), "counts real weeks"},
      {{"03-09", "03-10", "day", std::nullopt, std::nullopt, {{"round", "0"}}},
       "--round 0: give whole minutes, 1 to 60"},
      {Asked("3/9", "03-10"), "--from \"3/9\": give the date as MM-DD"},
      {Asked("03-09", "13-01"), "--to \"13-01\": give the date as MM-DD"},
      {Asked("2026-03-10", "2026-03-09"), "--from 2026-03-10 comes after --to 2026-03-09"},
      {Asked("2026-03-09", "2026-03-10", "month"), "--by \"month\": give day or week"},
      {Asked("2026-03-09", "2026-03-10", "day", 169.0), "the hours of a week, 0 to 168"},
      {Asked("2026-03-09", "2026-03-10", "week", 169.0), "the hours of a week, 0 to 168"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.says);
    const auto refused = Report(context_, c.args);
    ASSERT_FALSE(refused);
    // There is no journal here, and a good report by full dates would fail for that with
    // kExitFailed. The usage code shows that the arguments are checked first.
    EXPECT_EQ(refused.error().code, admin::kExitUsage);
    EXPECT_THAT(refused.error().message, HasSubstr(c.says));
  }
}

}  // namespace
}  // namespace ferrow::ops
