#include "ferrow/journal/journal_report.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <variant>

#include "ferrow/data/calendar.h"
#include "ferrow/data/data_files.h"
#include "ferrow/data/dates.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/journal/clock_in_search.h"
#include "ferrow/journal/journal.h"

namespace ferrow::admin {
namespace {

bool IsStoredTime(const StoredClock& t) {
  return t.hour >= 0 && t.hour <= 23 && t.hundredths >= 0 && t.hundredths <= 98;
}

std::optional<int> Worked(const ClockOutEvent& e) {
  if (!IsStoredTime(e.in) || !IsStoredTime(e.out)) return std::nullopt;
  return WorkedHundredths(e.in.hour, e.in.hundredths, e.out.hour, e.out.hundredths);
}

constexpr int kSecondsPerHundredth = 36;
constexpr int kDayHundredths = 2400;

// The hundredths between two instants, rounded.
int ElapsedHundredths(std::int64_t from_seconds, std::int64_t to_seconds) {
  const std::int64_t seconds = to_seconds - from_seconds;
  return static_cast<int>((seconds + (seconds >= 0 ? 1 : -1) * kSecondsPerHundredth / 2) /
                          kSecondsPerHundredth);
}

// The real length of a shift of `wall` hundredths on the clock: corrected by the change of the
// UTC offset between its clock-in and clock-out, then by whole days to the length the two
// instants give (the wall clock alone takes an earlier out time for the next day). The stored
// times stay the measure, so a shift without a clock change counts exactly its wall time.
int RealHundredths(int wall, const EventTime& in, const EventTime& out) {
  int real =
      wall + (in.local.utc_offset_seconds - out.local.utc_offset_seconds) / kSecondsPerHundredth;
  const int elapsed = ElapsedHundredths(in.utc_seconds, out.utc_seconds);
  while (real - elapsed > kDayHundredths / 2) real -= kDayHundredths;
  while (elapsed - real > kDayHundredths / 2) real += kDayHundredths;
  return real;
}

// A punch journaled as it happened: its stamp is the stored time (a supervisor's clock-out
// with a typed time is journaled when it is filed, not when the shift ended).
struct Punch {
  StoredClock time;
  EventTime at;
};

bool StampedAsPunched(const Punch& p) {
  return ClockValueOf(p.at.local) == ClockValue(p.time.hour, p.time.hundredths);
}

// Both punches stamped as they happened, their UTC offsets differing, and the two instants at
// most a long shift apart: anything else counts its clock difference.
bool SpansAClockChange(const Punch& in, const Punch& out) {
  const int elapsed = ElapsedHundredths(in.at.utc_seconds, out.at.utc_seconds);
  return StampedAsPunched(in) && StampedAsPunched(out) &&
         in.at.local.utc_offset_seconds != out.at.local.utc_offset_seconds && elapsed >= 0 &&
         elapsed <= kLongestShiftHundredths;
}

// The clock-in event a clock-out closes: the latest punched before it with its time.
const Punch* ClockInOf(const std::vector<Punch>& clock_ins, const Punch& out) {
  const Punch* found = nullptr;
  for (const Punch& in : clock_ins) {
    if (in.time == out.time && in.at.utc_seconds <= out.at.utc_seconds &&
        (found == nullptr || in.at.utc_seconds > found->at.utc_seconds)) {
      found = &in;
    }
  }
  return found;
}

// A shift as read, before its clock-in is known.
struct ReadShift {
  JournalShift shift;
  StoredClock in;
  EventTime out_at;
  StoredClock out;
  bool punched = true;  // filed by a clock-out; a supervisor's shift counts its stored times
};

// What the events filed into one slot, in time order: a clock-out or shift-add begins a
// chain, each shift-change or shift-delete replaces the entry before it. A change whose
// `failed` event follows it replaces nothing.
struct SlotEntry {
  std::optional<ReadShift> shift;             // none for a delete
  std::pair<std::string, std::uint64_t> key;  // (file, seq) of its event
  std::optional<std::size_t> replaces;        // the entry before it in its slot
};

using SlotKey = std::tuple<std::size_t, int, int>;  // (record, day, slot)

// The entries that still count: neither failed nor replaced by a later one that did not fail.
std::vector<bool> Standing(const std::vector<SlotEntry>& entries,
                           const std::set<std::pair<std::string, std::uint64_t>>& failed) {
  std::vector<bool> standing(entries.size(), false);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (failed.contains(entries[i].key)) continue;
    standing[i] = entries[i].shift.has_value();
    // The entry it replaces is the latest before it that happened.
    std::optional<std::size_t> before = entries[i].replaces;
    while (before && failed.contains(entries[*before].key)) before = entries[*before].replaces;
    if (before) standing[*before] = false;
  }
  return standing;
}

// A supervisor's shift on the date its event names (the journal's report books it there).
std::optional<ReadShift> CorrectedShift(const JournalEvent& event, const ShiftDay& day,
                                        const ShiftPair& pair) {
  const auto date = ParseIsoDate(day.date);
  if (!date || !event.subject.number || !IsStoredTime(pair.in) || !IsStoredTime(pair.out)) {
    return std::nullopt;
  }
  const int worked =
      WorkedHundredths(pair.in.hour, pair.in.hundredths, pair.out.hour, pair.out.hundredths);
  return ReadShift{
      {*event.subject.number, *date, worked, false, false, worked, pair.zone, pair.in, pair.out},
      pair.in,
      event.at,
      pair.out,
      false};
}

bool InRange(const Date& date, const Date& from, const Date& to) {
  return std::chrono::sys_days{date} >= std::chrono::sys_days{from} &&
         std::chrono::sys_days{date} <= std::chrono::sys_days{to};
}

// The latest beginning of the journal that left a copy of the records.
struct Beginning {
  std::string baseline;
  EventTime at;
};

std::optional<Beginning> BeginningOf(const JournalEvent& event) {
  if (const auto* start = std::get_if<JournalStartEvent>(&event.body)) {
    return Beginning{start->baseline.value_or(""), event.at};
  }
  if (const auto* demo = std::get_if<DemoEvent>(&event.body)) {
    return Beginning{demo->baseline, event.at};
  }
  return std::nullopt;
}

// The pairs of the baseline copy whose work date (the latest with its day on or before the
// beginning) lies from `from` to `to`. A copy that cannot be read is verify's to name.
std::size_t PairsInBaseline(const std::filesystem::path& data_dir, const Beginning& beginning,
                            const Date& from, const Date& to) {
  // Only a plain name in journal/: an event must not send the report to read elsewhere.
  if (beginning.baseline.empty() || !IsValidWriterName(beginning.baseline)) return 0;
  std::ifstream in(JournalDir(data_dir) / beginning.baseline, std::ios::binary);
  std::size_t pairs = 0;
  Record r;
  while (in.read(reinterpret_cast<char*>(r.data()), static_cast<std::streamsize>(r.size()))) {
    if (IsRemoved(r)) continue;
    for (int day = 1; day < kDays; ++day) {
      const std::chrono::sys_days date{WorkDate(beginning.at, day)};
      if (date < std::chrono::sys_days{from} || date > std::chrono::sys_days{to}) continue;
      for (int slot = 0; slot < kSlots; ++slot) {
        if (UsedPair(r, slot, day)) ++pairs;
      }
    }
  }
  return pairs;
}

// The shift with its real length when both punches' instants are known.
JournalShift CountedShift(const ReadShift& r,
                          const std::map<std::string, std::vector<Punch>>& clock_ins) {
  JournalShift shift = r.shift;
  const Punch out{r.out, r.out_at};
  const Punch* in = nullptr;
  if (const auto it = clock_ins.find(shift.number); it != clock_ins.end()) {
    in = ClockInOf(it->second, Punch{r.in, r.out_at});
  }
  // Without both instants (a clock-in before the journal, a typed time) the clock counts.
  if (in != nullptr && SpansAClockChange(*in, out)) {
    shift.hundredths = RealHundredths(shift.clock_hundredths, in->at, out.at);
    shift.clock_change = shift.hundredths != shift.clock_hundredths;
  }
  return shift;
}

constexpr int kMinutesPerHour = 60;
constexpr int kMinutesPerDay = 24 * kMinutesPerHour;

// A shift as the pay rules take it: its stamped minutes when known, otherwise its length alone.
WorkedShift WorkedShiftOf(const JournalShift& s) {
  WorkedShift w{std::chrono::sys_days{s.work_date}, 0, 0, s.hundredths,
                s.hundredths - s.clock_hundredths};
  if (s.in && s.out) {
    w.in_minute = s.in->hour * kMinutesPerHour + HundredthsToMinutes(s.in->hundredths);
    w.out_minute = s.out->hour * kMinutesPerHour + HundredthsToMinutes(s.out->hundredths);
    if (w.out_minute < w.in_minute) w.out_minute += kMinutesPerDay;
  } else {
    w.out_minute = s.clock_hundredths * kMinutesPerHour / 100;
  }
  return w;
}

// The events read in time order: the shifts filed into each slot and what replaced them, the
// clock-ins, the changes that failed and the journal's latest beginning.
class ShiftLog {
 public:
  ShiftLog(const Date& from, const Date& to) : from_(from), to_(to) {}

  void Take(const LoggedEvent& e) {
    const JournalEvent& event = e.event;
    if (auto beginning = BeginningOf(event)) return Begin(*beginning);
    if (const auto* in = std::get_if<ClockInEvent>(&event.body)) {
      if (event.subject.number) clock_ins_[*event.subject.number].push_back({in->in, event.at});
    } else if (const auto* f = std::get_if<FailedEvent>(&event.body)) {
      failed_.insert({e.file.string(), f->of});
    } else if (const auto* compact = std::get_if<CompactEvent>(&event.body)) {
      Compact(*compact);
    } else if (const auto* add = std::get_if<ShiftAddEvent>(&event.body)) {
      Enter(e, *add, CorrectedShift(event, *add, add->new_pair), false);
    } else if (const auto* change = std::get_if<ShiftChangeEvent>(&event.body)) {
      Enter(e, *change, CorrectedShift(event, *change, change->new_pair), true);
    } else if (const auto* del = std::get_if<ShiftDeleteEvent>(&event.body)) {
      Enter(e, *del, std::nullopt, true);
    } else if (const auto* out = std::get_if<ClockOutEvent>(&event.body)) {
      ClockOut(e, *out);
    }
  }

  void Finish(const std::filesystem::path& data_dir, JournalShifts& result) const {
    result.faults.insert(result.faults.end(), unusable_.begin(), unusable_.end());
    if (began_) {
      result.filed_before_journal = PairsInBaseline(data_dir, *began_, from_, to_);
      result.journal_began = LocalDate(began_->at);
    }
    const std::vector<bool> standing = Standing(entries_, failed_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!standing[i]) continue;
      const ReadShift& shift = *entries_[i].shift;
      result.shifts.push_back(shift.punched ? CountedShift(shift, clock_ins_) : shift.shift);
    }
  }

 private:
  void Begin(const Beginning& beginning) {
    if (!began_ || beginning.at.utc_seconds >= began_->at.utc_seconds) began_ = beginning;
    last_in_slot_.clear();
  }

  void ClockOut(const LoggedEvent& e, const ClockOutEvent& out) {
    const auto worked = Worked(out);
    if (out.day < 1 || !worked || !e.event.subject.number) {
      unusable_.push_back({e.file, {e.line, "a clock-out without its day, times or number"}});
      return;
    }
    const Date date = WorkDate(e.event.at, out.day);
    Enter(e, ShiftDay{out.day, "", out.slot},
          ReadShift{{*e.event.subject.number, date, *worked, false, false, *worked, out.zone,
                     out.in, out.out},
                    out.in,
                    e.event.at,
                    out.out},
          false);
  }

  // An entry for a slot; a shift outside the dates only ends the slot's chain.
  void Enter(const LoggedEvent& e, const ShiftDay& day, std::optional<ReadShift> shift,
             bool replaces) {
    const std::optional<std::size_t> record = e.event.subject.record;
    const SlotKey key{record.value_or(0), day.day, day.slot};
    std::optional<std::size_t> before;
    if (const auto it = last_in_slot_.find(key); replaces && it != last_in_slot_.end()) {
      before = it->second;
    }
    if (shift && !InRange(shift->shift.work_date, from_, to_)) {
      if (record) last_in_slot_.erase(key);
      return;
    }
    entries_.push_back({std::move(shift), {e.file.string(), e.event.seq}, before});
    if (record) last_in_slot_[key] = entries_.size() - 1;
  }

  // The records keep their slots under their new indexes.
  void Compact(const CompactEvent& compact) {
    std::map<SlotKey, std::size_t> moved;
    for (std::size_t now = 0; now < compact.kept.size(); ++now) {
      for (auto it = last_in_slot_.lower_bound({compact.kept[now], 0, 0});
           it != last_in_slot_.end() && std::get<0>(it->first) == compact.kept[now]; ++it) {
        moved[{now, std::get<1>(it->first), std::get<2>(it->first)}] = it->second;
      }
    }
    last_in_slot_ = std::move(moved);
  }

  Date from_, to_;
  std::vector<SlotEntry> entries_;
  std::map<SlotKey, std::size_t> last_in_slot_;  // the latest entry of each slot
  std::set<std::pair<std::string, std::uint64_t>> failed_;
  std::vector<LogFault> unusable_;  // clock-outs whose day or times no station writes
  // Every clock-in by number: the one a clock-out closes may come after it in the merge of
  // the files when both fall in one second.
  std::map<std::string, std::vector<Punch>> clock_ins_;
  std::optional<Beginning> began_;
};

// How far before the first day's midnight (local, taken as UTC) the end of a file is read: the
// largest UTC offset, for a clock-out of that day stamped east of UTC, and the longest shift,
// for the clock-in it closes (an older one could not span a clock change, and the clock counts).
constexpr std::int64_t kLargestUtcOffsetSeconds = std::int64_t{14} * 3600;
constexpr std::int64_t kReadBeforeFirstDay =
    kLargestUtcOffsetSeconds + std::int64_t{kLongestShiftHundredths} * kSecondsPerHundredth;

// The events of `file` from its end back to the first one before `horizon`, in the file's order;
// a line that is no event is a fault (the chain is verify's to check).
EventRun ReadFileEnd(const std::filesystem::path& file, std::int64_t horizon, JournalShifts& result,
                     JournalReadCost& cost) {
  EventRun run{file, {}};
  BackwardLineReader reader(file);
  std::size_t from_end = 0;  // reading backwards, a line is known by its place from the end
  for (std::string line; reader.Previous(line);) {
    ++from_end;
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    EventRead read = object.is_object() ? ReadEvent(object) : EventRead{{}, "not a JSON object"};
    if (!read.event) {
      result.faults.push_back(
          {file, {0, "line " + std::to_string(from_end) + " from the end: " + read.refusal}});
      continue;
    }
    if (read.event->at.utc_seconds < horizon) break;
    run.events.push_back(std::move(*read.event));
  }
  if (reader.Error()) {
    result.faults.push_back({file, {0, "cannot read it: " + reader.Error().message()}});
  }
  ++cost.files;
  cost.bytes_read += reader.BytesRead();
  std::reverse(run.events.begin(), run.events.end());
  return run;
}

}  // namespace

HoursReport CheckHoursReport(const Date& from, const Date& to, const std::string& by,
                             std::optional<double> overtime_after) {
  if (std::chrono::sys_days{from} > std::chrono::sys_days{to}) {
    BadUsage("--from " + DateText(from) + " comes after --to " + DateText(to));
  }
  const bool weeks = by == "week";
  if (!weeks && by != "day") BadUsage("--by \"" + by + "\": give day or week");
  HoursReport report{from, to, weeks ? ReportBy::kWeek : ReportBy::kDay, std::nullopt, {}};
  if (overtime_after) {
    if (*overtime_after < 0 || *overtime_after > 168) {
      BadUsage("--overtime-after: give the hours of a week, 0 to 168");
    }
    report.overtime_after = static_cast<int>(std::lround(*overtime_after * 100));
    report.rules.weekly_overtime_after = report.overtime_after;
  }
  return report;
}

JournalShifts ReadJournalShifts(const std::filesystem::path& data_dir, const Date& from,
                                const Date& to) {
  ShiftLog log(from, to);
  JournalShifts result;
  result.faults = ForEachJournalEvent(data_dir, [&](const LoggedEvent& e) { log.Take(e); });
  log.Finish(data_dir, result);
  return result;
}

JournalShifts ReadRecentJournalShifts(const std::filesystem::path& data_dir, const Date& from,
                                      const Date& to, JournalReadCost* cost) {
  JournalShifts result;
  JournalReadCost ignored;
  JournalReadCost& counted = cost != nullptr ? *cost : ignored;
  std::error_code error;
  const std::vector<std::filesystem::path> files = JournalFiles(data_dir, error);
  if (error)
    result.faults.push_back({JournalDir(data_dir), {0, "cannot list it: " + error.message()}});
  const std::int64_t horizon =
      std::chrono::sys_days{from}.time_since_epoch().count() * kSecondsPerDay - kReadBeforeFirstDay;
  std::vector<EventRun> ends;
  ends.reserve(files.size());
  for (const std::filesystem::path& file : files) {
    ends.push_back(ReadFileEnd(file, horizon, result, counted));
  }
  ShiftLog log(from, to);
  MergeInTimeOrder(ends, [&](const LoggedEvent& e) { log.Take(e); });
  log.Finish(data_dir, result);
  return result;
}

Date WeekStart(const Date& date) {
  const std::chrono::sys_days d{date};
  const unsigned iso = std::chrono::weekday{d}.iso_encoding();  // Monday 1 .. Sunday 7
  return Date{d - std::chrono::days{iso - 1}};
}

std::pair<int, int> IsoYearAndWeek(const Date& date) {
  // The ISO year is the year of the week's Thursday.
  const std::chrono::sys_days thursday =
      std::chrono::sys_days{WeekStart(date)} + std::chrono::days{3};
  const std::chrono::year year = Date{thursday}.year();
  const std::chrono::sys_days first_thursday_week =
      std::chrono::sys_days{WeekStart(Date{year, std::chrono::January, std::chrono::day{4}})};
  const auto week = (std::chrono::sys_days{WeekStart(date)} - first_thursday_week).count() / 7 + 1;
  return {static_cast<int>(year), static_cast<int>(week)};
}

std::string IsoWeekText(const Date& date) {
  const auto [year, week] = IsoYearAndWeek(date);
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "%04d-W%02d", year, week);
  return text.data();
}

std::vector<HoursRow> SumHours(const std::vector<JournalShift>& shifts, ReportBy by,
                               const PayRules& rules) {
  // The rules see each employee's shifts in time order.
  std::map<std::string, std::vector<const JournalShift*>> by_employee;
  for (const JournalShift& s : shifts) by_employee[s.number].push_back(&s);
  std::map<std::tuple<std::string, std::chrono::sys_days, int>, HoursRow> sums;
  for (const auto& [number, own] : by_employee) {
    std::vector<WorkedShift> worked;
    worked.reserve(own.size());
    for (const JournalShift* s : own) worked.push_back(WorkedShiftOf(*s));
    const std::vector<PaidShift> paid = ApplyPayRules(worked, rules);
    for (std::size_t i = 0; i < own.size(); ++i) {
      const JournalShift& s = *own[i];
      const Date first = by == ReportBy::kWeek ? WeekStart(s.work_date) : s.work_date;
      HoursRow& row = sums[{number, std::chrono::sys_days{first}, s.zone}];
      row.hundredths += s.hundredths;
      row.paid += paid[i].paid;
      row.overtime += paid[i].overtime;
      row.late = row.late || s.late;
      row.clock_change = row.clock_change || s.clock_change;
    }
  }
  std::vector<HoursRow> rows;
  rows.reserve(sums.size());
  for (auto& [key, row] : sums) {
    const auto& [number, first_day, zone] = key;
    row.number = number;
    row.zone = zone;
    row.first = Date{first_day};
    row.last = by == ReportBy::kWeek ? Date{first_day + std::chrono::days{6}} : row.first;
    row.period = by == ReportBy::kWeek ? IsoWeekText(row.first) : DateText(row.first);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<HoursRow> SumHours(const std::vector<JournalShift>& shifts, ReportBy by,
                               std::optional<int> overtime_after) {
  PayRules rules;
  rules.weekly_overtime_after = overtime_after;
  return SumHours(shifts, by, rules);
}

}  // namespace ferrow::admin
