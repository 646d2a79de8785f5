/*
 * Checks how a clock reading turns into the day a punch is booked on and into the hundredths of an
 * hour that are stored and shown. A Calendar is given a simulated clock, takes a whole reading
 * from it in Read or WorkDay, and hands that same reading out through LastReading until the next
 * one. The last test compares the real system clock with the C library's local time.
 */
#include "ferrow/data/calendar.h"

#include <gtest/gtest.h>
#include <time.h>

#include "tests/support/simulated_clock.h"

namespace ferrow {
namespace {

// Before 05:00 the day before counts. On March 1, 2024 at 04:59 that is day 59, not 60, because
// the step back passes over February 29.
TEST(Calendar, WorkDayBooksEarlyHoursOnThePreviousDay) {
  const struct {
    int year, month, day, hour, minute;
    int work_day;
  } kCases[] = {
      {2026, 3, 1, 4, 59, 59},                             // February 28
      {2026, 3, 1, 5, 0, 60},   {2026, 1, 1, 4, 59, 365},  // December 31 of the year before
      {2026, 1, 2, 0, 30, 1},   {2026, 5, 1, 4, 59, 120},  // April 30
      {2024, 3, 1, 4, 59, 59},                             // leap year: February 28, not 29
      {2024, 2, 29, 12, 0, 60},                            // shares day 60 with March 1
      {2024, 3, 1, 12, 0, 60},  {2026, 12, 31, 23, 59, 365}, {2026, 1, 1, 5, 0, 1},
      {2026, 7, 15, 0, 0, 195},  // midnight belongs to the day before (July 14)
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute);
    SimulatedClock clock(MakeReading(c.year, c.month, c.day, c.hour, c.minute));
    Calendar calendar(clock);
    // WorkDay has to come first: nothing has been read yet, and LastReading returns what WorkDay
    // took from the clock.
    EXPECT_EQ(calendar.WorkDay(), c.work_day);
    EXPECT_EQ(calendar.LastReading().hour, c.hour);  // WorkDay reads the time afresh
    EXPECT_EQ(calendar.LastReading().minute, c.minute);
  }
}

TEST(Calendar, WorkDayOnNewYearsNightStepsBackTheYear) {
  SimulatedClock clock(MakeReading(2027, 1, 1, 2, 0));
  Calendar calendar(clock);
  EXPECT_EQ(calendar.WorkDay(), 365);
  // The calendar keeps the one reading the work day was taken from.
  EXPECT_EQ(calendar.LastReading().day, 1);
  EXPECT_EQ(calendar.LastReading().month, 1);
  EXPECT_EQ(calendar.LastReading().year, 2027);
  EXPECT_EQ(calendar.LastReading().hour, 2);
}

// February 29 is 31 + 29 = 60 and March 1 is 59 + 1 = 60. The two share a number so that December
// 31 is 365 in every year.
TEST(Calendar, DayOfYearHasNoLeapDay) {
  const struct {
    int month, day, expected;
  } kCases[] = {{1, 1, 1},  {1, 31, 31},  {2, 1, 32},   {2, 28, 59},  {2, 29, 60},
                {3, 1, 60}, {4, 30, 120}, {12, 1, 335}, {12, 31, 365}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.day);
    EXPECT_EQ(Calendar::DayOfYear(c.month, c.day), c.expected);
  }
}

// One Read is one reading of the clock, kept whole until the next Read: a clock that moves on
// meanwhile changes nothing the calendar holds.
TEST(Calendar, ReadKeepsOneReadingUntilTheNext) {
  const ClockReading first = MakeReading(2026, 12, 22, 13, 45, 7, 42);
  SimulatedClock clock(first);
  Calendar calendar(clock);
  // The reference points at the calendar's own reading, not at a copy, which the address
  // comparison below proves. Moving the clock must therefore leave its fields alone until Read is
  // called again.
  const ClockReading& read = calendar.Read();
  clock.Set(MakeReading(2027, 1, 1, 0, 0));
  EXPECT_EQ(&read, &calendar.LastReading());
  const ClockReading& kept = calendar.LastReading();
  EXPECT_EQ(kept.year, 2026);
  EXPECT_EQ(kept.month, 12);
  EXPECT_EQ(kept.day, 22);
  EXPECT_EQ(kept.dow, 2);  // a Tuesday
  EXPECT_EQ(kept.hour, 13);
  EXPECT_EQ(kept.minute, 45);
  EXPECT_EQ(kept.second, 7);
  EXPECT_EQ(kept.hundredths, 42);
  EXPECT_EQ(calendar.Read().year, 2027);
}

// Integer division drops the rest: minute 2 is 10 / 3 = 3, and minute 59 is 295 / 3 = 98, the
// highest value a clock can give.
TEST(Calendar, MinutesToHundredthsTruncates) {
  const struct {
    int minute, hundredths;
  } kCases[] = {{0, 0}, {1, 1}, {2, 3}, {15, 25}, {30, 50}, {45, 75}, {58, 96}, {59, 98}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.minute);
    EXPECT_EQ(MinutesToHundredths(c.minute), c.hundredths);
  }
  for (int minute = 0; minute < 60; ++minute) {
    SCOPED_TRACE(minute);
    EXPECT_EQ(MinutesToHundredths(minute), minute * 5 / 3);
  }
}

// The text is hour and hundredths without padding, so 08:03 reads 8:5 while 13:30 reads 13:50. The
// readings carry 59 seconds and 99 hundredths of a second to show that neither rounds the value
// up.
TEST(Calendar, ClockTextAndHalves) {
  const struct {
    int hour, minute;
    const char* text;
  } kCases[] = {{8, 3, "8:5"},   {13, 30, "13:50"}, {0, 0, "0:0"},    {7, 1, "7:1"},
                {7, 59, "7:98"}, {13, 45, "13:75"}, {23, 59, "23:98"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const int value = ClockValueOf(MakeReading(2026, 3, 2, c.hour, c.minute, 59, 99));
    EXPECT_EQ(value, ClockValue(c.hour, MinutesToHundredths(c.minute)));
    EXPECT_EQ(HourOf(value), c.hour);
    EXPECT_EQ(HundredthsOf(value), MinutesToHundredths(c.minute));
    EXPECT_EQ(ClockText(HourOf(value), HundredthsOf(value)), c.text);
  }
}

TEST(Calendar, SystemClockReadsLocalTime) {
  ClockReading r;
  tm local{};
  do {  // retry if the second changes between the two readings
    const time_t before = time(nullptr);
    r = SystemClock().Now();
    localtime_r(&before, &local);
  } while (local.tm_sec != r.second);
  // The C library counts years from 1900 and months from 0, while a ClockReading holds them as
  // written in a date.
  EXPECT_EQ(r.year, local.tm_year + 1900);
  EXPECT_EQ(r.month, local.tm_mon + 1);
  EXPECT_EQ(r.day, local.tm_mday);
  EXPECT_EQ(r.dow, local.tm_wday);
  EXPECT_EQ(r.hour, local.tm_hour);
  EXPECT_EQ(r.minute, local.tm_min);
  EXPECT_GE(r.hundredths, 0);
  EXPECT_LT(r.hundredths, 100);
}

}  // namespace
}  // namespace ferrow
