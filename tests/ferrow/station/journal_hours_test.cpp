// The hours line with the journal on: the shifts of the journal's real dates, not the record's
// work days, which also hold a year-old pair under the same day number and cannot tell
// February 29 from March 1.
#include "ferrow/station/journal_hours.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ferrow/journal/journal.h"
#include "ferrow/station/punch.h"
#include "tests/support/fake_panel.h"
#include "tests/support/record_builder.h"
#include "tests/support/simulated_clock.h"

namespace ferrow {
namespace {

class JournalHoursTest : public ::testing::Test {
 protected:
  JournalHoursTest() {
    WriteBytes(dir() / "tcinit.dat", ZoneRecord{});
    std::filesystem::create_directory(JournalDir(dir()));
  }
  std::filesystem::path dir() const { return scratch_.path(); }

  // A shift of the employee at the station, clocked in and out at those moments; the hours
  // line after the clock-out.
  std::string Shift(const ClockReading& in, const ClockReading& out) {
    for (const ClockReading& when : {in, out}) {
      clock_.Set(when);
      panel_.TypeNumber("12");
      station_.PunchTypedNumber();
    }
    return panel_.status(kHoursLine);
  }

  ScratchDir scratch_{"journal-hours"};
  FakePanel panel_;
  SimulatedClock clock_;
  StationOptions options_{.repeat_guard = std::chrono::milliseconds(0)};
  Station station_{panel_, clock_, panel_.waiter(), dir(), "desk", options_};
};

TEST_F(JournalHoursTest, ALastYearsPairUnderTheSameDayCountsNothing) {
  // Monday 2026-03-02 is day 61; the record still holds last year's 4 hours of that day.
  WriteEmployeeFile(dir() / "employee.dat", {RecordBuilder()
                                                 .Number("12")
                                                 .Name("Ann", "Lee")
                                                 .Zones({1})
                                                 .SlotsFree()
                                                 .Pair(0, 61, {8, 0, 12, 0}, 1)
                                                 .Build()});
  EXPECT_EQ(Shift(MakeReading(2026, 3, 2, 13, 0), MakeReading(2026, 3, 2, 17, 0)),
            "Today 4.00 h \xFA Week 4.00 h");
  // Tuesday, a night shift ending after midnight, before 05:00: Tuesday's work day.
  EXPECT_EQ(Shift(MakeReading(2026, 3, 3, 22, 0), MakeReading(2026, 3, 4, 2, 30)),
            "Today 4.50 h \xFA Week 8.50 h");
}

TEST_F(JournalHoursTest, AWeekAcrossTheNewYearAndALeapDay) {
  WriteEmployeeFile(
      dir() / "employee.dat",
      {RecordBuilder().Number("12").Name("Ann", "Lee").Zones({1}).SlotsFree().Build()});
  // Tuesday 2028-02-29 and Wednesday 2028-03-01 share the record's day 60, not a date.
  Shift(MakeReading(2028, 2, 29, 8, 0), MakeReading(2028, 2, 29, 9, 0));
  EXPECT_EQ(Shift(MakeReading(2028, 3, 1, 8, 0), MakeReading(2028, 3, 1, 10, 0)),
            "Today 2.00 h \xFA Week 3.00 h");
  // Monday 2029-12-31 and Tuesday 2030-01-01: one ISO week.
  Shift(MakeReading(2029, 12, 31, 8, 0), MakeReading(2029, 12, 31, 10, 0));
  EXPECT_EQ(Shift(MakeReading(2030, 1, 1, 8, 0), MakeReading(2030, 1, 1, 11, 0)),
            "Today 3.00 h \xFA Week 5.00 h");
}

// The end of the journal is read back past the week's Monday by as much as the clock-in of a
// shift ending that day may lie before it: here a night shift across a change of the clock,
// whose real length needs its clock-in's instant.
TEST_F(JournalHoursTest, AClockInBeforeTheWeekStillGivesTheRealLengthOfItsShift) {
  WriteEmployeeFile(
      dir() / "employee.dat",
      {RecordBuilder().Number("12").Name("Ann", "Lee").Zones({1}).SlotsFree().Build()});
  ClockReading in = MakeReading(2026, 3, 29, 20, 0);  // Sunday, +01:00
  in.utc_offset_seconds = 3600;
  ClockReading out = MakeReading(2026, 3, 30, 7, 0);  // Monday, +02:00: 11 h on the clock
  out.utc_offset_seconds = 7200;
  EXPECT_EQ(Shift(in, out), "Today 10.00 h \xFA Week 10.00 h");
}

// Years of another employee's punches before this week: the line reads the file's end only,
// and a damaged line there falls back to the record's days as a damaged journal always did.
TEST_F(JournalHoursTest, AYearOfJournalBeforeTheWeekIsNotRead) {
  WriteEmployeeFile(
      dir() / "employee.dat",
      {RecordBuilder().Number("12").Name("Ann", "Lee").Zones({1}).SlotsFree().Build()});
  const std::filesystem::path file = JournalFile(dir(), "desk");
  {
    std::ofstream lines(file, std::ios::binary);
    std::string previous(kGenesisHash);
    for (int d = 0; d < 1000; ++d) {
      const std::chrono::year_month_day date{
          std::chrono::sys_days{std::chrono::year{2023} / 1 / 1} + std::chrono::days{d}};
      nlohmann::ordered_json e = {
          {"seq", d + 1},
          {"at", FormatAt(MakeReading(static_cast<int>(date.year()),
                                      static_cast<int>(unsigned{date.month()}),
                                      static_cast<int>(unsigned{date.day()}), 8, 0))},
          {"by", "desk"},
          {"event", "clock-in"},
          {"number", "99"},
          {"record", 1},
          {"zone", 1},
          {"in", StoredTime(8, 0)}};
      std::string line = e.dump();
      line.pop_back();
      previous = ChainHash(previous, line);
      lines << line << ",\"hash\":\"" << previous << "\"}\n";
    }
  }
  const ClockReading out = MakeReading(2026, 3, 4, 17, 0);
  Shift(MakeReading(2026, 3, 4, 9, 0), out);
  EXPECT_EQ(panel_.status(kHoursLine), "Today 8.00 h \xFA Week 8.00 h");

  admin::JournalReadCost cost;
  EXPECT_EQ(JournalHoursText(dir(), "12", out, &cost), "Today 8.00 h \xFA Week 8.00 h");
  EXPECT_EQ(cost.files, 1u);
  EXPECT_LT(cost.bytes_read * 4, std::filesystem::file_size(file));

  std::ofstream(file, std::ios::binary | std::ios::app) << "not an event\n";
  EXPECT_EQ(JournalHoursText(dir(), "12", out), std::nullopt);
}

TEST_F(JournalHoursTest, WorkDateOfAClockOutBeforeFive) {
  EXPECT_EQ(WorkDateOf(MakeReading(2027, 1, 1, 4, 59)),
            std::chrono::year_month_day(std::chrono::year(2026), std::chrono::December,
                                        std::chrono::day(31)));
  EXPECT_EQ(WorkDateOf(MakeReading(2027, 1, 1, 5, 0)),
            std::chrono::year_month_day(std::chrono::year(2027), std::chrono::January,
                                        std::chrono::day(1)));
}

}  // namespace
}  // namespace ferrow
