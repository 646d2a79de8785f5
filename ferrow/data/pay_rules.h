// The rules payroll applies to punched hours on the way out (stored punches never change):
// clock times rounded to a step of minutes, an unpaid break the employee did not punch, and
// overtime above a daily and a weekly limit. Paid hours include the overtime hours; overtime
// is the part of them above the limits, each hour counted once under whichever rule gives more.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::admin {

enum class Rounding { kNearest, kUp, kDown };

struct PayRules {
  int round_minutes = 0;  // 0: the times as punched; otherwise 1 to 60
  Rounding round_in = Rounding::kNearest;
  Rounding round_out = Rounding::kNearest;
  std::optional<int> break_after;  // hundredths of a day's hours; with break_minutes
  int break_minutes = 0;
  std::optional<int> daily_overtime_after;   // hundredths of a day's paid hours
  std::optional<int> weekly_overtime_after;  // hundredths of an ISO week's paid hours

  bool Any() const { return ChangesPaidHours() || CountsOvertime(); }
  bool ChangesPaidHours() const { return round_minutes > 0 || break_after.has_value(); }
  bool CountsOvertime() const {
    return daily_overtime_after.has_value() || weekly_overtime_after.has_value();
  }
};

// The rules as a heading names them ("rounded to 15 minutes (in up, out nearest), a 30-minute
// break after 6.00 hours, overtime after 8.00 hours a day and 40.00 hours a week"); empty
// when there are none.
std::string RulesText(const PayRules& rules);

// A minute of the clock rounded to a multiple of `step` minutes from its hour; the result may be
// the next hour's minute 0. Minutes are counted from a midnight and may pass 1440.
int RoundMinute(int minute, int step, Rounding how);

// One punched shift of an employee.
struct WorkedShift {
  std::chrono::sys_days work_date;  // the day it began; shifts of one day are one work day
  int in_minute = 0;                // minutes from the work date's midnight, as stamped
  int out_minute = 0;               // from the same midnight: past 1440 on the next day
  int punched = 0;                  // hundredths counted for it as punched
  int clock_change = 0;  // of those, what a change of the clock adds (or takes) to its times
};

struct PaidShift {
  int paid = 0;      // hundredths after rounding and the break, overtime included
  int overtime = 0;  // of those, the hundredths above the limits
};

// One employee's shifts in time order, paid under `rules`, one result per shift. A day's break
// is taken from its longest shifts; overtime from the last hours worked.
std::vector<PaidShift> ApplyPayRules(const std::vector<WorkedShift>& shifts, const PayRules& rules);

// One setting of the rules, as the rules file writes it (`round`, `round-in`, `round-out`,
// `break-after`, `break`, `daily-overtime-after`, `overtime-after`): applied to `rules`, or
// what is wrong with it.
std::optional<std::string> SetRule(PayRules& rules, std::string_view key, std::string_view value);

// What the settings leave incomplete (a break length without the hours after which it is
// taken, or those hours without a length); empty when nothing.
std::string MissingRule(const PayRules& rules);

struct RulesFileError {
  int line = 0;  // 1 first; 0 for the file as a whole
  std::string text;
};

struct RulesFile {
  PayRules rules;
  std::vector<RulesFileError> errors;
};

// A rules file: one `key=value` a line, blank lines and `#` comments ignored; each error named
// by its line. A key given twice is an error: which one holds would be a guess.
RulesFile ParseRulesFile(std::string_view text);

}  // namespace ferrow::admin
