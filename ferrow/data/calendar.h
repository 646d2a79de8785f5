// The station's clock and work-day calendar. The clock is read through a Clock, so that tests
// give fixed readings (their SimulatedClock) while the program reads local time (SystemClock). The
// Calendar keeps one reading at a time: a punch reads the clock once and takes its time, its work
// day and its journal stamp from that reading. Times are stored as an hour and hundredths of that
// hour; a work day is a day of a year without leap days (February 29 and March 1 are both day 60,
// so that a stored day number means the same day in every year), and a punch before 05:00 belongs
// to the previous day.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ferrow {

// A local date and time as the clock reports it.
struct ClockReading {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int dow = 4;    // day of the week, 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;          // of a second
  int utc_offset_seconds = 0;  // local time minus UTC (east positive)
};

// A reading for the given date and time, its day of the week computed.
ClockReading MakeReading(int year, int month, int day, int hour, int minute, int second = 0,
                         int hundredths = 0);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading Now() const = 0;
};

// The machine's local time, with no correction of its own.
class SystemClock : public Clock {
 public:
  ClockReading Now() const override;
};

// A clock that always reads one moment: the time a supervisor files a punch at.
class FixedClock : public Clock {
 public:
  explicit FixedClock(const ClockReading& reading) : reading_(reading) {}
  ClockReading Now() const override { return reading_; }

 private:
  ClockReading reading_;
};

// The lengths of the months; February always has 28 days.
inline constexpr std::array<int, 12> kMonthLengths = {31, 28, 31, 30, 31, 30,
                                                      31, 31, 30, 31, 30, 31};

// Hundredths of an hour per minute, truncated after multiplying: 59 minutes give 98.
inline constexpr double kHundredthsPerMinute = 1.667;
inline constexpr int kWorkDayStartHour = 5;

int MinutesToHundredths(int minute);

// A clock value: a time of day as hour * 100 + hundredths of the hour (an int, unlike a
// ClockReading); and its two halves (`HIGH` and `LOW` in old descriptions).
int ClockValue(int hour, int hundredths);
std::uint8_t HourOf(int clock_value);
std::uint8_t HundredthsOf(int clock_value);

// "8:5" for 8 hours 5 hundredths: decimal, no leading zeros.
std::string ClockText(int hour, int hundredths);

// The clock value a punch at `reading` is stamped with: its hour and its minute in hundredths.
int ClockValueOf(const ClockReading& reading);

// The work day (1..365) of `reading`: the day of the year, or the one before it before 05:00.
int WorkDayOf(const ClockReading& reading);

class Calendar {
 public:
  explicit Calendar(const Clock& clock) : clock_(clock) {}

  // Reads the clock once and keeps the reading until the next Read.
  const ClockReading& Read();

  // The reading the last Read kept, as the clock gave it (with its UTC offset).
  const ClockReading& LastReading() const { return reading_; }

  // The work day (1..365) of the present moment: Read(), then WorkDayOf that reading.
  int WorkDay();

  // Day of a year without leap days: January 1 is 1, March 1 is 60, December 31 is 365.
  static int DayOfYear(int month, int day);

 private:
  const Clock& clock_;
  ClockReading reading_;
};

}  // namespace ferrow
