/*
 * Checks the conversions between texts and the numbers that days and times are kept as: month-day
 * texts, clock texts, hundredths of an hour and runs of days. Tables pair an input with its result
 * or its refusal, and loops send a whole domain through a conversion and back. February 29 has no
 * number of its own, so parsing, printing and ranges must agree on day 60 and on a year of 365
 * days.
 */
#include "ferrow/data/dates.h"

#include <gtest/gtest.h>

#include "ferrow/data/calendar.h"

namespace ferrow::admin {
namespace {

TEST(Dates, MonthDayToTheStationsDayNumbers) {
  const struct {
    const char* text;
    std::optional<int> day;
  } kCases[] = {
      {"01-01", 1},
      {"1-1", 1},
      {"02-28", 59},
      {"02-29", 60},
      {"03-01", 60},  // the same day as February 29
      {"03-02", 61},
      {"12-31", 365},
      {"12-20", 354},
      {"13-01", std::nullopt},
      {"00-10", std::nullopt},
      {"02-30", std::nullopt},
      {"04-31", std::nullopt},
      {"01-00", std::nullopt},
      {"", std::nullopt},
      {"0101", std::nullopt},
      {"01-0x", std::nullopt},
      {"001-01", std::nullopt},
      {"-1-01", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseMonthDay(c.text), c.day);
  }
}

TEST(Dates, DayTextNamesBothDatesOfDay60) {
  const struct {
    int day;
    const char* text;
  } kCases[] = {
      {1, "01-01"},  {31, "01-31"},  {32, "02-01"},    {59, "02-28"}, {60, "02-29/03-01"},
      {61, "03-02"}, {365, "12-31"}, {366, "day 366"}, {0, "day 0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(DayText(c.day), c.text);
  }
}

TEST(Dates, EveryDateRoundTrips) {
  for (int day = 1; day <= kLastDate; ++day) {
    // The shared day is left out because its text names two dates, which is no single month-day
    // text to parse.
    if (day == kSharedDay) continue;
    SCOPED_TRACE(day);
    EXPECT_EQ(ParseMonthDay(DayText(day)), day);
  }
}

TEST(Dates, HourMinute) {
  const struct {
    const char* text;
    bool ok;
    int hour, minute;
  } kCases[] = {
      {"00:00", true, 0, 0},  {"23:59", true, 23, 59}, {"7:05", true, 7, 5},
      {"24:00", false, 0, 0}, {"12:60", false, 0, 0},  {"12:5", false, 0, 0},
      {"1230", false, 0, 0},  {"12:300", false, 0, 0}, {"", false, 0, 0},
      {"11:-3", false, 0, 0}, {"-1:30", false, 0, 0},  // digits only, no sign
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto hm = ParseHourMinute(c.text);
    ASSERT_EQ(hm.has_value(), c.ok);
    // A refused text leaves an empty optional, which must not be dereferenced; the zeros in such a
    // row are fillers.
    if (!hm) continue;
    EXPECT_EQ(hm->hour, c.hour);
    EXPECT_EQ(hm->minute, c.minute);
  }
}

TEST(Dates, StoredHundredthsShowAsTheMinuteThatMadeThem) {
  // Hundredths are cut, not rounded, when made: 59 minutes are 98.33 and become 98, which is 58.8
  // minutes and must read back as 59.
  for (int minute = 0; minute < 60; ++minute) {
    SCOPED_TRACE(minute);
    EXPECT_EQ(HundredthsToMinutes(MinutesToHundredths(minute)), minute);
  }
  EXPECT_EQ(ClockHHMM(7, 50), "07:30");
  EXPECT_EQ(ClockHHMM(13, 75), "13:45");
  EXPECT_EQ(ClockHHMM(0, 0), "00:00");
  EXPECT_EQ(ClockHHMM(23, 98), "23:59");
  EXPECT_EQ(HundredthsToMinutes(2), 1);  // never stored: the nearest minute
}

TEST(Dates, RangesRunAcrossTheNewYearWithoutDay366) {
  const std::vector<int> days = DayRange(354, 5);  // 12-20 to 01-05
  // 354 to 365 are 12 days and 1 to 5 are 5, so index 11 ends the old year and index 12 begins the
  // new.
  ASSERT_EQ(days.size(), 17u);
  EXPECT_EQ(days.front(), 354);
  EXPECT_EQ(days[11], 365);
  EXPECT_EQ(days[12], 1);
  EXPECT_EQ(days.back(), 5);
  EXPECT_EQ(DayRange(60, 60), std::vector<int>{60});
  EXPECT_EQ(DayRange(59, 61), (std::vector<int>{59, 60, 61}));
  EXPECT_EQ(DayRange(1, 365).size(), 365u);
  // An end just before the start gives the whole year once: 2 to 365, then 1.
  EXPECT_EQ(DayRange(2, 1).size(), 365u);
}

}  // namespace
}  // namespace ferrow::admin
