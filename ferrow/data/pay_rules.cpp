/*
 * Turns one employee's punched shifts into paid and overtime hundredths of an hour, and reads the
 * rules that govern this from key=value text. ApplyPayRules rounds the shifts, groups them by work
 * date and by Monday-based week, then takes the break, the daily overtime and the weekly overtime
 * in that order, as each step works on what the one before left. The groups hold indexes into the
 * shifts, so input must come in time order. On the other side, ParseRulesFile splits the text into
 * lines, SetRule finds the key's setter in a table, and MissingRule checks the finished set.
 */
#include "ferrow/data/pay_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <map>
#include <numeric>

#include "ferrow/data/timesheet.h"

namespace ferrow::admin {
namespace {

constexpr int kMinutesPerHour = 60;
constexpr int kHundredthsPerHour = 100;
constexpr int kDaysPerWeek = 7;
// 1970-01-01, day 0 of sys_days, was a Thursday: three days after the Monday of its week.
constexpr int kDaysAfterMonday = 3;

// The messages of the round and break setters spell out this limit and the next as digits, so a
// change here needs the same change there.
constexpr int kLongestRoundStep = 60;
constexpr int kLongestBreakMinutes = 240;
constexpr int kDayHours = 24;
constexpr int kWeekHours = 168;

// Minutes as hundredths of an hour, rounded half up.
int MinutesHundredths(int minutes) {
  // Adding half the divisor before the integer division does the rounding: 20 minutes give 2030 /
  // 60 = 33, 50 minutes give 5030 / 60 = 83. This holds for minutes of 0 or more.
  return (minutes * kHundredthsPerHour + kMinutesPerHour / 2) / kMinutesPerHour;
}

// Rounds the two clock times, not the length: with a step of 15 to the nearest, 08:07 to 16:52
// becomes 08:00 to 16:45, 525 minutes or 875 hundredths. The clock change is added afterwards
// because a difference of clock times lacks it; `punched` is returned as it is because it already
// includes it. Both clamps keep a short shift from going below zero.
int Rounded(const WorkedShift& s, const PayRules& rules) {
  if (rules.round_minutes == 0) return s.punched;
  const int in = RoundMinute(s.in_minute, rules.round_minutes, rules.round_in);
  const int out = RoundMinute(s.out_minute, rules.round_minutes, rules.round_out);
  return std::max(0, MinutesHundredths(std::max(0, out - in)) + s.clock_change);
}

// Whether two shifts of the day, one after the other, leave `minutes` between them.
bool HasGap(const std::vector<WorkedShift>& shifts, const std::vector<std::size_t>& day,
            int minutes) {
  // Compares the times as punched, before rounding. A day with a single shift has no gap, and a
  // gap of exactly `minutes` is enough.
  for (std::size_t i = 1; i < day.size(); ++i) {
    if (shifts[day[i]].in_minute - shifts[day[i - 1]].out_minute >= minutes) return true;
  }
  return false;
}

// Takes `amount` hundredths from the day's longest shifts first (the earlier of two as long).
void TakeBreak(std::vector<PaidShift>& paid, std::vector<std::size_t> day, int amount) {
  // `day` is a copy, so sorting it leaves the caller's list in time order, which DailyOvertime
  // needs next.
  std::stable_sort(day.begin(), day.end(),
                   [&](std::size_t a, std::size_t b) { return paid[a].paid > paid[b].paid; });
  for (const std::size_t i : day) {
    // A shift gives up no more than it has, and the rest of the break moves to the next longest; a
    // break longer than the whole day leaves zeros.
    const int taken = std::min(amount, paid[i].paid);
    paid[i].paid -= taken;
    amount -= taken;
  }
}

// The overtime above the daily limit: the day's last hours.
void DailyOvertime(std::vector<PaidShift>& paid, const std::vector<std::size_t>& day, int limit) {
  int total = 0;
  for (const std::size_t i : day) total += paid[i].paid;
  int over = std::max(0, total - limit);
  // Walks back from the last shift: with 600 and 400 paid and a limit of 800, the last shift gets
  // 200 of overtime and the first none. Where the last shift is shorter than the excess, the
  // remainder goes to the one before.
  for (auto it = day.rbegin(); it != day.rend() && over > 0; ++it) {
    const int part = std::min(over, paid[*it].paid);
    paid[*it].overtime += part;
    over -= part;
  }
}

long WeekOf(std::chrono::sys_days date) {
  const long days = date.time_since_epoch().count() + kDaysAfterMonday;
  // Division in C++ truncates toward zero, so negative days need this form to round down: Sunday
  // 1969-12-28 is day -4, gives -1 and falls in week -1, while the Monday after it starts week 0.
  return days >= 0 ? days / kDaysPerWeek : (days - kDaysPerWeek + 1) / kDaysPerWeek;
}

// The weekly limit counts the hours that are not overtime already, in time order: the week's
// overtime comes out as the larger of the days' overtime and the hours above the weekly limit.
void WeeklyOvertime(std::vector<PaidShift>& paid, const std::vector<std::size_t>& week, int limit) {
  int regular_so_far = 0;
  for (const std::size_t i : week) {
    // With a limit of 4000, 3800 regular so far and a shift of 500 regular, there is room for 200,
    // so 300 more become overtime. Leaving out the daily overtime here keeps an hour from being
    // counted twice.
    const int regular = paid[i].paid - paid[i].overtime;
    const int room = std::max(0, limit - regular_so_far);
    paid[i].overtime += std::max(0, regular - room);
    regular_so_far += regular;
  }
}

const char* RoundingName(Rounding how) {
  switch (how) {
    case Rounding::kUp:
      return "up";
    case Rounding::kDown:
      return "down";
    case Rounding::kNearest:
      break;
  }
  return "nearest";
}

std::string_view Trimmed(std::string_view text) {
  // The carriage return is in the set so that lines ending in CR LF read the same as others. The
  // result is a view into the caller's text.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring the parse to stop at the end refuses "15x"; a number too large for an int is refused
  // through `error`. A minus sign is accepted, so callers check the range.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

// "7.5" hours as 750 hundredths: digits, and at most two after a point.
std::optional<int> HoursValue(std::string_view text) {
  const auto point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  std::string_view part = point == std::string_view::npos ? "" : text.substr(point + 1);
  if (whole.empty() || whole.size() > 3 || part.size() > 2) return {};
  if (point != std::string_view::npos && part.empty()) return {};
  // from_chars would take a minus sign, so the digits are checked first. Together with the length
  // limits this means both WholeNumber calls below have a value to dereference.
  if (!std::all_of(whole.begin(), whole.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  // A single digit after the point is tenths: "7.5" gives 50, "7.05" gives 5.
  const int cents = part.empty() ? 0 : *WholeNumber(part) * (part.size() == 1 ? 10 : 1);
  return *WholeNumber(whole) * kHundredthsPerHour + cents;
}

std::optional<Rounding> RoundingValue(std::string_view text) {
  if (text == "nearest") return Rounding::kNearest;
  if (text == "up") return Rounding::kUp;
  if (text == "down") return Rounding::kDown;
  return {};
}

// The hours of a limit above 0 and at most `most` hours.
std::optional<std::string> SetHours(std::optional<int>& to, std::string_view value, int most,
                                    const char* what) {
  const auto hundredths = HoursValue(value);
  // A refused value leaves `to` as it was. With `most` at 24, "24" passes as 2400 and "24.01" does
  // not.
  if (!hundredths || *hundredths <= 0 || *hundredths > most * kHundredthsPerHour) {
    return std::string("give the hours ") + what + ", above 0 and at most " + std::to_string(most);
  }
  to = *hundredths;
  return std::nullopt;
}

using RuleSetter = std::optional<std::string> (*)(PayRules&, std::string_view);

struct RuleKey {
  std::string_view key;
  RuleSetter set;
};

std::optional<std::string> SetRound(PayRules& r, std::string_view v) {
  const auto minutes = WholeNumber(v);
  if (!minutes || *minutes < 1 || *minutes > kLongestRoundStep) {
    return std::string("give whole minutes, 1 to 60");
  }
  r.round_minutes = *minutes;
  return std::nullopt;
}

std::optional<std::string> SetRounding(Rounding& to, std::string_view v) {
  const auto how = RoundingValue(v);
  if (!how) return std::string("give up, down or nearest");
  to = *how;
  return std::nullopt;
}

// A new key needs its entry here, a larger array size and a mention in SetRule's message, which
// lists the keys by hand.
const std::array<RuleKey, 7> kRuleKeys = {{
    {"round", &SetRound},
    {"round-in", [](PayRules& r, std::string_view v) { return SetRounding(r.round_in, v); }},
    {"round-out", [](PayRules& r, std::string_view v) { return SetRounding(r.round_out, v); }},
    {"break-after",
     [](PayRules& r, std::string_view v) {
       return SetHours(r.break_after, v, kDayHours, "of a day");
     }},
    {"break",
     [](PayRules& r, std::string_view v) -> std::optional<std::string> {
       const auto minutes = WholeNumber(v);
       if (!minutes || *minutes < 1 || *minutes > kLongestBreakMinutes) {
         return std::string("give whole minutes, 1 to 240");
       }
       r.break_minutes = *minutes;
       return std::nullopt;
     }},
    {"daily-overtime-after",
     [](PayRules& r, std::string_view v) {
       return SetHours(r.daily_overtime_after, v, kDayHours, "of a day");
     }},
    {"overtime-after",
     [](PayRules& r, std::string_view v) {
       return SetHours(r.weekly_overtime_after, v, kWeekHours, "of a week");
     }},
}};

}  // namespace

int RoundMinute(int minute, int step, Rounding how) {
  if (step <= 1) return minute;
  const int hour_start = minute / kMinutesPerHour * kMinutesPerHour;
  const int within = minute - hour_start;
  const int down = within / step * step;
  // Steps restart at each hour, so one that does not divide 60 is cut off at the next hour: with a
  // step of 25, minute 55 lies between 50 and 60, not 75.
  const int up = down == within ? within : std::min(down + step, kMinutesPerHour);
  switch (how) {
    case Rounding::kDown:
      return hour_start + down;
    case Rounding::kUp:
      return hour_start + up;
    case Rounding::kNearest:
      break;
  }
  return hour_start + (within - down >= up - within ? up : down);  // a half rounds up
}

std::vector<PaidShift> ApplyPayRules(const std::vector<WorkedShift>& shifts,
                                     const PayRules& rules) {
  std::vector<PaidShift> paid(shifts.size());
  // Indexes are added in input order, so each day and week list stays in time order. An overnight
  // shift belongs wholly to the date and week it began in.
  std::map<std::chrono::sys_days, std::vector<std::size_t>> days;
  std::map<long, std::vector<std::size_t>> weeks;
  for (std::size_t i = 0; i < shifts.size(); ++i) {
    paid[i].paid = Rounded(shifts[i], rules);
    days[shifts[i].work_date].push_back(i);
    weeks[WeekOf(shifts[i].work_date)].push_back(i);
  }
  for (const auto& [date, day] : days) {
    const int total = std::accumulate(day.begin(), day.end(), 0,
                                      [&](int sum, std::size_t i) { return sum + paid[i].paid; });
    // The total must exceed the limit: a day of exactly 600 with break-after 6 keeps its hours. A
    // long enough punched gap counts as the break, so nothing more is taken.
    if (rules.break_after && total > *rules.break_after &&
        !HasGap(shifts, day, rules.break_minutes)) {
      TakeBreak(paid, day, MinutesHundredths(rules.break_minutes));
    }
    if (rules.daily_overtime_after) DailyOvertime(paid, day, *rules.daily_overtime_after);
  }
  // Runs only after the loop over the days is done, since it reads the daily overtime already set
  // on the shifts.
  if (rules.weekly_overtime_after) {
    for (const auto& [week, in_week] : weeks) {
      WeeklyOvertime(paid, in_week, *rules.weekly_overtime_after);
    }
  }
  return paid;
}

std::string RulesText(const PayRules& rules) {
  std::vector<std::string> parts;
  if (rules.round_minutes > 0) {
    std::string text = "times rounded to " + std::to_string(rules.round_minutes) + " minutes";
    if (rules.round_in != Rounding::kNearest || rules.round_out != Rounding::kNearest) {
      text += std::string(" (in ") + RoundingName(rules.round_in) + ", out " +
              RoundingName(rules.round_out) + ")";
    }
    parts.push_back(text);
  }
  if (rules.break_after) {
    parts.push_back("an unpaid " + std::to_string(rules.break_minutes) + "-minute break after " +
                    HoursText(*rules.break_after) + " hours a day");
  }
  if (rules.daily_overtime_after && rules.weekly_overtime_after) {
    parts.push_back("overtime after " + HoursText(*rules.daily_overtime_after) +
                    " hours a day or " + HoursText(*rules.weekly_overtime_after) + " hours a week");
  } else if (rules.daily_overtime_after) {
    parts.push_back("overtime after " + HoursText(*rules.daily_overtime_after) + " hours a day");
  } else if (rules.weekly_overtime_after) {
    parts.push_back("overtime after " + HoursText(*rules.weekly_overtime_after) + " hours a week");
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

std::optional<std::string> SetRule(PayRules& rules, std::string_view key, std::string_view value) {
  for (const RuleKey& rule : kRuleKeys) {
    if (rule.key == key) return rule.set(rules, value);
  }
  return std::string(
      "no such rule: give round, round-in, round-out, break-after, break, "
      "daily-overtime-after or overtime-after");
}

std::string MissingRule(const PayRules& rules) {
  if (rules.break_after && rules.break_minutes == 0) {
    return "break-after needs break, the minutes of the break";
  }
  if (!rules.break_after && rules.break_minutes > 0) {
    return "break needs break-after, the hours after which it is taken";
  }
  return "";
}

RulesFile ParseRulesFile(std::string_view text) {
  RulesFile file;
  std::map<std::string, int, std::less<>> given;  // key -> its line
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Blank and comment lines are counted too, so that the numbers in errors match the file.
    ++number;
    line = Trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      file.errors.push_back({number, "\"" + std::string(line) + "\": give key=value"});
      continue;
    }
    const std::string key(Trimmed(line.substr(0, equals)));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    if (const auto first = given.find(key); first != given.end()) {
      file.errors.push_back(
          {number, key + " is given twice (first on line " + std::to_string(first->second) + ")"});
      continue;
    }
    // Recorded before the value is checked, so a repeat is reported even when the first setting
    // was refused; the later value is never applied.
    given.emplace(key, number);
    if (auto error = SetRule(file.rules, key, value)) {
      file.errors.push_back({number, key + "=" + std::string(value) + ": " + *error});
    }
  }
  // Checked once the whole text is read, because the two break keys may come in either order.
  // Settings that were accepted stay in `rules` even when there are errors, so a caller has to
  // look at `errors` first.
  if (const std::string missing = MissingRule(file.rules); !missing.empty()) {
    file.errors.push_back({0, missing});
  }
  return file;
}

}  // namespace ferrow::admin
