/*
 * Checks how worked shifts become paid hundredths of an hour and overtime, and how a text of rules
 * is read into the PayRules that steer this. ApplyPayRules rounds the clock times first, then
 * takes the unpaid break from a day, and counts overtime on what is left, so each stage works on
 * the result of the one before. The tests add these stages one at a time, using shifts built from
 * clock texts the way the station stores them. The last tests cover the parser, its defaults and
 * its errors by line.
 */
#include "ferrow/data/pay_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "ferrow/data/calendar.h"
#include "ferrow/data/dates.h"
#include "ferrow/data/timesheet.h"

namespace ferrow::admin {
namespace {

using std::chrono::sys_days;
// Day 0 of the test shifts. It has to be a Monday because weekly overtime starts afresh each
// Monday: days 0 to 6 share a week and day 7 opens the next.
constexpr sys_days kMonday{std::chrono::year{2027} / std::chrono::January / 4};

// Minutes from midnight. The text must be a valid time, since the optional is dereferenced without
// a check.
int Minute(const char* hh_mm) {
  const auto time = ParseHourMinute(hh_mm);
  return time->hour * 60 + time->minute;
}

// A shift as the station files it: hundredths as stamped, the out time on the next day when
// it is the smaller.
WorkedShift Shift(int day, const char* in, const char* out) {
  const int in_minute = Minute(in);
  int out_minute = Minute(out);
  // The length comes from the cut hundredths, not from real minutes: 07:52 to 16:08 is stamped
  // 7.86 to 16.13 and gives 827, although 496 minutes are 826.67.
  const int punched = WorkedHundredths(in_minute / 60, MinutesToHundredths(in_minute % 60),
                                       out_minute / 60, MinutesToHundredths(out_minute % 60));
  // Done after the punched length is taken, which needs hours within one day. 22:08 to 06:07 turns
  // the out minute 367 into 1807; equal times stay on the same day.
  if (out_minute < in_minute) out_minute += 24 * 60;
  return {kMonday + std::chrono::days{day}, in_minute, out_minute, punched, 0};
}

// Takes one figure out of each shift, in the order returned, so that a test can compare a whole
// day in one line.
std::vector<int> Paid(const std::vector<PaidShift>& shifts) {
  std::vector<int> paid;
  for (const PaidShift& s : shifts) paid.push_back(s.paid);
  return paid;
}

std::vector<int> Overtime(const std::vector<PaidShift>& shifts) {
  std::vector<int> overtime;
  for (const PaidShift& s : shifts) overtime.push_back(s.overtime);
  return overtime;
}

TEST(PayRules, RoundsAClockMinuteFromItsHour) {
  const struct {
    const char* time;
    // Steps count from the full hour, and the next hour is always a step: with 7, the one after
    // 10:56 is 11:00, not 11:03. With 15, 07:52 is 7 minutes past 07:45 and 8 short of 08:00, so
    // nearest goes down and 07:53 goes up.
    int step;
    Rounding how;
    int expected;  // minutes from midnight
  } kCases[] = {
      {"07:52", 15, Rounding::kNearest, 7 * 60 + 45},
      {"07:53", 15, Rounding::kNearest, 8 * 60},
      {"07:07", 15, Rounding::kNearest, 7 * 60},
      {"07:08", 15, Rounding::kNearest, 7 * 60 + 15},
      {"07:52", 15, Rounding::kUp, 8 * 60},
      {"07:53", 15, Rounding::kDown, 7 * 60 + 45},
      {"07:07", 15, Rounding::kUp, 7 * 60 + 15},
      {"07:08", 15, Rounding::kDown, 7 * 60},
      {"07:00", 15, Rounding::kUp, 7 * 60},  // on a step: stays
      {"07:00", 15, Rounding::kDown, 7 * 60},
      {"23:53", 15, Rounding::kNearest, 24 * 60},  // midnight, the next day
      {"23:52", 15, Rounding::kNearest, 23 * 60 + 45},
      {"00:07", 15, Rounding::kNearest, 0},
      {"10:58", 7, Rounding::kNearest, 11 * 60},  // 56 and 60 as near: a half rounds up
      {"10:57", 7, Rounding::kNearest, 10 * 60 + 56},
      {"10:29", 60, Rounding::kNearest, 10 * 60},
      {"10:30", 60, Rounding::kNearest, 11 * 60},
      {"10:29", 1, Rounding::kUp, 10 * 60 + 29},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.time) + " step " + std::to_string(c.step));
    EXPECT_EQ(RoundMinute(Minute(c.time), c.step, c.how), c.expected);
  }
  // A night shift's clock-out counts from the midnight before its clock-in.
  EXPECT_EQ(RoundMinute(24 * 60 + 7, 15, Rounding::kNearest), 24 * 60);
}

TEST(PayRules, RoundsTheTimesThenTakesTheLength) {
  const struct {
    const char* name;
    WorkedShift shift;
    Rounding in, out;
    // Both in hundredths of an hour. "both out" rounds to 07:45 and 16:15, which is 8.5 hours or
    // 850, against 827 punched. "shorter than a step" rounds the in time to 07:15 and the out time
    // to 07:00; the negative length is paid as 0.
    int punched, paid;
  } kCases[] = {
      {"both out", Shift(0, "07:52", "16:08"), Rounding::kNearest, Rounding::kNearest, 827, 850},
      {"both in", Shift(0, "07:53", "16:07"), Rounding::kNearest, Rounding::kNearest, 823, 800},
      {"down and up", Shift(0, "07:07", "15:08"), Rounding::kNearest, Rounding::kNearest, 802, 825},
      {"in up, out down", Shift(0, "07:52", "16:08"), Rounding::kUp, Rounding::kDown, 827, 800},
      {"to midnight", Shift(0, "16:00", "23:53"), Rounding::kNearest, Rounding::kNearest, 788, 800},
      {"night shift", Shift(0, "22:08", "06:07"), Rounding::kNearest, Rounding::kNearest, 798, 775},
      {"shorter than a step", Shift(0, "07:08", "07:10"), Rounding::kUp, Rounding::kDown, 3, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Pins the helper's own arithmetic first, so that a wrong paid figure points at the rules and
    // not at the test's input.
    EXPECT_EQ(c.shift.punched, c.punched);
    PayRules rules;
    rules.round_minutes = 15;
    rules.round_in = c.in;
    rules.round_out = c.out;
    EXPECT_EQ(Paid(ApplyPayRules({c.shift}, rules)), std::vector<int>{c.paid});
  }
}

TEST(PayRules, WithoutRoundingPaysThePunchedHundredthsAndKeepsAClockChange) {
  WorkedShift fall_back = Shift(0, "22:00", "06:00");
  fall_back.punched = 900;  // the clock went back an hour during the night
  fall_back.clock_change = 100;
  // The later day stands first, so the results also show that paid shifts keep the order of the
  // input.
  const std::vector<WorkedShift> shifts{Shift(1, "07:00", "07:01"), fall_back};
  EXPECT_EQ(Paid(ApplyPayRules(shifts, {})), (std::vector<int>{1, 900}));
  PayRules quarter;
  quarter.round_minutes = 15;
  // Rounding must not lose the clock change: 22:00 to 06:00 is 800 by the clock, and the 100 is
  // added back. The one-minute shift rounds to 07:00 at both ends and pays nothing.
  EXPECT_EQ(Paid(ApplyPayRules(shifts, quarter)), (std::vector<int>{0, 900}));
}

TEST(PayRules, TakesTheBreakFromADayWithoutAGapLongEnough) {
  const struct {
    const char* name;
    std::vector<WorkedShift> day;
    std::vector<int> paid;
  } kCases[] = {
      {"6 h 01 in one shift", {Shift(0, "07:00", "13:01")}, {551}},
      {"6 h exactly", {Shift(0, "07:00", "13:00")}, {600}},
      {"a 29-minute gap",
       {Shift(0, "07:00", "10:00"), Shift(0, "10:29", "13:30")},
       {300, 252}},  // 3.00 + 3.02: the break from the longer
      {"a 30-minute gap", {Shift(0, "07:00", "10:00"), Shift(0, "10:30", "13:31")}, {300, 301}},
      {"two days", {Shift(0, "07:00", "10:00"), Shift(1, "10:00", "13:01")}, {300, 301}},
      {"many short shifts",
       {Shift(0, "06:00", "06:20"), Shift(0, "06:20", "12:21"), Shift(0, "12:21", "12:30")},
       {33, 552, 15}},
  };
  PayRules rules;
  // The threshold is in hundredths and the break in minutes, so 30 minutes cost 50 hundredths. A
  // day must exceed 600: 601 pays 551, while exactly 600 stays whole. In the last row 33, 602 and
  // 15 make 650, and the break comes off the 602.
  rules.break_after = 600;
  rules.break_minutes = 30;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Paid(ApplyPayRules(c.day, rules)), c.paid);
  }
  // Rounded first: 07:00 to 13:07 is 6 hours on the quarter hour, no break.
  rules.round_minutes = 15;
  EXPECT_EQ(Paid(ApplyPayRules({Shift(0, "07:00", "13:07")}, rules)), std::vector<int>{600});
}

TEST(PayRules, CountsAnHourOfOvertimeOnceUnderTheRuleThatGivesMore) {
  PayRules rules;
  // Hundredths again: 8 hours a day and 40 a week. In the first row the 2 hours over on Monday and
  // on Tuesday also count towards the week's 8, so only 4 more fall on Saturday; adding both rules
  // up would give 12.
  rules.daily_overtime_after = 800;
  rules.weekly_overtime_after = 4000;
  const struct {
    const char* name;
    std::vector<WorkedShift> shifts;
    std::vector<int> overtime;
  } kCases[] = {
      // 48 hours: 4 over the days, 8 over the week; the week's 40 regular end on Friday.
      {"the week gives more",
       {Shift(0, "07:00", "17:00"), Shift(1, "07:00", "17:00"), Shift(2, "07:00", "15:00"),
        Shift(3, "07:00", "15:00"), Shift(4, "07:00", "15:00"), Shift(5, "07:00", "11:00")},
       {200, 200, 0, 0, 0, 400}},
      // 44 hours: 12 over the days, 4 over the week.
      {"the days give more",
       {Shift(0, "07:00", "18:00"), Shift(1, "07:00", "18:00"), Shift(2, "07:00", "18:00"),
        Shift(3, "07:00", "18:00")},
       {300, 300, 300, 300}},
      // The day's last hours are its overtime; the next Monday begins a new week.
      {"the last hours",
       {Shift(0, "07:00", "12:00"), Shift(0, "13:00", "18:00"), Shift(7, "07:00", "16:00")},
       {0, 200, 100}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Overtime(ApplyPayRules(c.shifts, rules)), c.overtime);
  }
  // Overtime counts paid hours: after rounding and the break.
  PayRules all = rules;
  all.round_minutes = 15;
  all.break_after = 600;
  all.break_minutes = 30;
  // 900 after rounding is above 600, so the break leaves 850, of which 50 lie above the daily 800.
  // Without the break the overtime would be 100.
  const auto paid = ApplyPayRules({Shift(0, "06:53", "16:07")}, all);  // 7:00 to 16:00
  EXPECT_EQ(Paid(paid), std::vector<int>{850});
  EXPECT_EQ(Overtime(paid), std::vector<int>{50});
}

TEST(PayRules, ReadsARulesFile) {
  // The text mixes the accepted forms: comments on their own line and after a value, blanks around
  // the equals sign, a carriage return, an empty line and a fraction of an hour.
  const RulesFile file = ParseRulesFile(
      "# the site's rules\n"
      "round=15\n"
      "round-in = up\r\n"
      "\n"
      "break-after=6\n"
      "break=30   # lunch\n"
      "daily-overtime-after=7.5\n"
      "overtime-after=40\n");
  EXPECT_TRUE(file.errors.empty());
  EXPECT_EQ(file.rules.round_minutes, 15);
  EXPECT_EQ(file.rules.round_in, Rounding::kUp);
  // Not set in the text, so this is the default.
  EXPECT_EQ(file.rules.round_out, Rounding::kNearest);
  EXPECT_EQ(file.rules.break_after, 600);
  EXPECT_EQ(file.rules.break_minutes, 30);
  EXPECT_EQ(file.rules.daily_overtime_after, 750);
  EXPECT_EQ(file.rules.weekly_overtime_after, 4000);
  EXPECT_EQ(RulesText(file.rules),
            "times rounded to 15 minutes (in up, out nearest), an unpaid 30-minute break after "
            "6.00 hours a day, overtime after 7.50 hours a day or 40.00 hours a week");
}

TEST(PayRules, NamesEachErrorOfARulesFileByItsLine) {
  const struct {
    const char* text;
    // The line counts from 1; 0 marks an error of the file as a whole, where one rule lacks its
    // partner. A refused value counts as not given, so break=0 brings both kinds. Yet its key is
    // remembered: the second round is a duplicate although the first was refused.
    std::vector<std::pair<int, std::string>> errors;
  } kCases[] = {
      {"round=0\n"
       "round-out=sideways\n"
       "break-after=six\n"
       "round=15\n"
       "overtime-after 40\n"
       "colour=blue\n"
       "daily-overtime-after=24.01\n"
       "overtime-after=40.125\n",
       {{1, "round=0: give whole minutes, 1 to 60"},
        {2, "round-out=sideways: give up, down or nearest"},
        {3, "break-after=six: give the hours of a day, above 0 and at most 24"},
        {4, "round is given twice (first on line 1)"},
        {5, "\"overtime-after 40\": give key=value"},
        {6,
         "colour=blue: no such rule: give round, round-in, round-out, break-after, break, "
         "daily-overtime-after or overtime-after"},
        {7, "daily-overtime-after=24.01: give the hours of a day, above 0 and at most 24"},
        {8, "overtime-after=40.125: give the hours of a week, above 0 and at most 168"}}},
      {"break=30\n", {{0, "break needs break-after, the hours after which it is taken"}}},
      {"break-after=6\nbreak=0\n",
       {{2, "break=0: give whole minutes, 1 to 240"},
        {0, "break-after needs break, the minutes of the break"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const RulesFile file = ParseRulesFile(c.text);
    std::vector<std::pair<int, std::string>> errors;
    for (const RulesFileError& e : file.errors) errors.emplace_back(e.line, e.text);
    EXPECT_EQ(errors, c.errors);
  }
}

}  // namespace
}  // namespace ferrow::admin
