#include "ferrow/journal/clock_in_dates.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ferrow/journal/journal.h"
#include "ferrow/web/console_data.h"
#include "tests/support/scratch_dir.h"

namespace ferrow::admin::web {
namespace {

class ClockInDatesTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(JournalDir(dir_)); }

  void ClockIn(const std::string& station, const ClockReading& at, const std::string& number,
               int hour, int hundredths) {
    JournalWriter writer(dir_, station, station);
    const auto r = writer.AppendLine(at, journal_event::kClockIn, {number, 0},
                                     {{"zone", 1}, {"in", StoredTime(hour, hundredths)}});
    ASSERT_EQ(r.status, AppendStatus::kWritten);
  }

  static EmployeeRow In(const std::string& number, int hour, int hundredths) {
    EmployeeRow row;
    row.number = number;
    row.clocked_in = true;
    row.in_hour = hour;
    row.in_hundredths = hundredths;
    return row;
  }

  ScratchDir scratch_{"ferrow-clock-in-dates"};
  const std::filesystem::path dir_ = scratch_.path();
};

TEST_F(ClockInDatesTest, TheJournalsDateMarksAClockInOpenForDaysThatTheTimeOfDayHides) {
  ClockIn("front", MakeReading(2026, 3, 8, 9, 0), "12", 9, 0);    // two days before
  ClockIn("back", MakeReading(2026, 3, 10, 2, 0), "13", 2, 0);    // 8 hours before, over 5 a.m.
  ClockIn("front", MakeReading(2026, 3, 9, 16, 0), "14", 16, 0);  // 18 hours before
  ClockInDates dates(dir_);
  dates.Refresh();
  const ClockReading now = MakeReading(2026, 3, 10, 10, 0);
  // 15 clocked in at a time the journal does not hold: its time of day alone decides.
  std::vector<EmployeeRow> rows = {In("12", 9, 0), In("13", 2, 0), In("14", 16, 0),
                                   In("15", 17, 0)};
  for (EmployeeRow& row : rows) {
    row.forgotten = ForgottenClockIn(row.in_hour, row.in_hundredths, now);
  }
  EXPECT_FALSE(rows[0].forgotten);  // what the time of day says: one hour ago
  DateClockIns(rows, dates, now);
  EXPECT_TRUE(rows[0].forgotten);
  EXPECT_FALSE(rows[1].forgotten);
  EXPECT_TRUE(rows[2].forgotten);
  EXPECT_TRUE(rows[3].forgotten);               // 17 hours by the clock
  EXPECT_FALSE(dates.ClockedInAt("12", 9, 1));  // another clock-in than the journal's
}

TEST_F(ClockInDatesTest, ReadsOnlyWhatTheFilesGainAndWaitsForAWholeLine) {
  ClockInDates dates(dir_);
  dates.Refresh();
  EXPECT_FALSE(dates.ClockedInAt("12", 9, 0));
  ClockIn("front", MakeReading(2026, 3, 8, 9, 0), "12", 9, 0);
  dates.Refresh();
  const auto first = dates.ClockedInAt("12", 9, 0);
  ASSERT_TRUE(first);
  // A later clock-in of the same employee, the line not yet ended, then ended.
  const auto file = JournalFile(dir_, "front");
  std::string line =
      R"({"seq":2,"at":"2026-03-09T09:00:00+00:00","by":"front","event":"clock-in",)"
      R"("number":"12","record":0,"zone":1,"in":{"hour":9,"hundredths":0},"hash":"x"})";
  std::ofstream(file, std::ios::app) << line;
  dates.Refresh();
  EXPECT_EQ(dates.ClockedInAt("12", 9, 0), first);
  std::ofstream(file, std::ios::app) << "\n";
  dates.Refresh();
  EXPECT_EQ(dates.ClockedInAt("12", 9, 0), *first + 24 * 3600);
}

}  // namespace
}  // namespace ferrow::admin::web
