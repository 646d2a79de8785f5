/*
 * Files a clock-out after the fact into the punch slots of an employee's record. MomentOf turns
 * the arguments into a work day and a time, and the approved-period check follows, both before
 * Change is called. Inside Change the open clock-in is checked for day, zone and length, then the
 * pair goes into the first free slot, the open clock-in is cleared and the event announced. The
 * checks all come before the first edit of the record, so a refusal leaves it unaltered.
 */
#include "ferrow/ops/clock_out.h"

#include <array>
#include <cstdio>

#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/journal/journal.h"
#include "ferrow/journal/journal_log.h"
#include "ferrow/ops/clock_in_date.h"
#include "ferrow/ops/period.h"
#include "ferrow/ops/zone_names.h"

namespace ferrow::ops {
namespace {

// A pair stored with a zone outside this range would leave its slot looking free, so PairZone lets
// none through.
bool IsZone(int zone) { return zone >= 1 && zone <= kZoneCount; }

// The arguments checked: when, under which work day, and in which zone if given.
struct Moment {
  // `now` stays the real present, for the later-than-now check, while `day` belongs to the moment
  // asked for.
  admin::HourMinute at{};
  int out_hundredths = 0;
  ClockReading now{};
  bool today = true;
  int day = 0;
  std::optional<int> zone;
};

Moment MomentOf(const ClockOutArgs& args, const Clock& clock) {
  Moment m;
  const auto at = admin::ParseHourMinute(args.at);
  if (!at) {
    admin::BadUsage("--at \"" + args.at + "\": give the time as HH:MM (00:00 to 23:59)");
  }
  m.at = *at;
  m.now = clock.Now();
  // A copy of the present whose date and time are replaced by those asked for; the FixedClock set
  // to it makes Calendar work out the day for that moment.
  ClockReading moment = m.now;
  if (args.date) {
    const auto date = admin::ParseDate(*args.date);
    if (!date) admin::BadUsage("--date \"" + *args.date + "\": give the date as MM-DD");
    moment.month = date->month;
    moment.day = date->day;
    // Also true when --date spells out today's date, so the later-than-now check in PairZone holds
    // then too.
    m.today = date->month == m.now.month && date->day == m.now.day;
  }
  moment.hour = at->hour;
  moment.minute = at->minute;
  if (args.zone) m.zone = admin::ParseZone(*args.zone);
  const FixedClock then(moment);
  m.day = Calendar(then).WorkDay();  // the station's 05:00 rule
  m.out_hundredths = MinutesToHundredths(at->minute);
  return m;
}

// The pair's zone; refused when the record's open clock-in cannot be filed as asked.
int PairZone(const std::string& who, const Record& r, const Moment& m, const std::string& at) {
  if (r[rec::kStatus.offset] == 0) admin::Fail(who + " is not clocked in; nothing to file");
  // Compared in minutes since midnight: --at 17:30 is 1050, refused at 17:29 (1049) and accepted
  // at 17:30.
  if (m.today && m.at.hour * 60 + m.at.minute > m.now.hour * 60 + m.now.minute) {
    admin::Fail("--at " + at + " is later than now (" +
                admin::ClockHHMM(m.now.hour, MinutesToHundredths(m.now.minute)) +
                "): a clock-out is filed only once it has happened");
  }
  // Refused even when --zone repeats the stored zone: the option only fills a gap.
  if (m.zone && IsZone(r[rec::kZone.offset])) {
    admin::Fail(who + ": the open clock-in has zone " + std::to_string(r[rec::kZone.offset]) +
                "; --zone is only for a clock-in without one");
  }
  const int pair_zone = m.zone.value_or(r[rec::kZone.offset]);
  if (!IsZone(pair_zone)) {
    admin::Fail(who + ": the open clock-in has zone " + std::to_string(pair_zone) +
                ", which would leave the slot free; give the zone with --zone Z");
  }
  return pair_zone;
}

// Without --date the clock-out is filed today: refused when the journal dates the clock-in to an
// earlier day, which it names, so that a forgotten clock-out is not filed as today's shift.
void CheckClockInDay(const std::string& who, const std::filesystem::path& data_dir, std::size_t k,
                     const Record& r, const Moment& m) {
  // Not clocked in, or no date in the journal, passes here; the first is refused by PairZone right
  // after.
  const std::optional<OpenClockIn> in = OpenClockInOf(k, r);
  if (!in) return;
  const std::optional<ClockReading> since = OpenClockInDates(data_dir, std::span(&*in, 1)).front();
  if (!since) return;
  // Makes a number that sorts by date, year included: 15 March 2024 gives 20240315.
  const auto day_of = [](const ClockReading& c) { return (c.year * 100 + c.month) * 100 + c.day; };
  if (day_of(*since) >= day_of(m.now)) return;
  std::array<char, 8> date{};
  std::snprintf(date.data(), date.size(), "%02d-%02d", since->month, since->day);
  admin::Fail(who + " clocked in on " + date.data() + " at " +
              admin::ClockHHMM(in->in.hour, in->in.hundredths) +
              ", not today; give the day of the clock-out with --date (--date " + date.data() +
              " for that day)");
}

// Refuses a damaged clock-in time, and a shift over 16 hours unless forced.
void CheckShift(const std::string& who, const ClockOutResult& pair, bool force) {
  // 59 minutes are 98.33 hundredths of an hour, so a whole minute gives at most 98. --force does
  // not waive this check.
  if (pair.in_hour > 23 || pair.in_hundredths > 98) {
    admin::Fail(who + ": the open clock-in time (hour " + std::to_string(pair.in_hour) +
                ", hundredths " + std::to_string(pair.in_hundredths) +
                ") is damaged; clear it instead");
  }
  if (pair.worked > admin::kLongestShiftHundredths && !force) {
    admin::Fail(who + ": a shift from " + admin::ClockHHMM(pair.in_hour, pair.in_hundredths) +
                " to " + admin::ClockHHMM(pair.out_hour, pair.out_hundredths) + " would be " +
                admin::HoursText(pair.worked) +
                " hours, more than 16; check --at and --date, or give --force");
  }
}

}  // namespace

Outcome<ClockOutResult> ClockOut(const Context& context, const ClockOutArgs& args) {
  Operation op(context);
  return op.Run<ClockOutResult>([&] {
    ClockOutResult result;
    result.number = admin::ToEmployeeNumber(args.number);
    const Moment m = MomentOf(args, op.ClockUsed());
    result.zone_names = ReadZoneNames(op.Data(), nullptr);
    const std::string who = Who(result.number);
    RefuseInApprovedPeriod(op.Data().dir, admin::WorkDate(EventTime{m.now, 0}, m.day),
                           args.after_approval, context.reason);
    op.Change(result.number, [&](std::size_t k, Record& r) {
      const Record before = r;
      // Before PairZone, so that a clock-in of yesterday gets the message that names its date, not
      // the one that --at is later than now.
      if (!args.date) CheckClockInDay(who, op.Data().dir, k, r, m);
      result.zone = PairZone(who, r, m, args.at);
      result.in_hour = r[rec::kTimeinHour.offset];
      result.in_hundredths = r[rec::kTimeinHundredths.offset];
      result.out_hour = m.at.hour;
      result.out_hundredths = m.out_hundredths;
      result.worked = admin::WorkedHundredths(result.in_hour, result.in_hundredths, result.out_hour,
                                              result.out_hundredths);
      CheckShift(who, result, args.force);
      const auto slot = FirstFreeSlot(r, m.day);  // as the station chooses
      if (!slot) {
        admin::Fail(who + ": all ten punch slots of " + admin::DayText(m.day) + " are used");
      }
      result.day = m.day;
      result.slot = *slot;
      WritePunchPair(r, *slot, m.day,
                     {static_cast<std::uint8_t>(result.in_hour),
                      static_cast<std::uint8_t>(result.in_hundredths),
                      static_cast<std::uint8_t>(result.out_hour),
                      static_cast<std::uint8_t>(result.out_hundredths)},
                     static_cast<std::uint8_t>(result.zone));
      ClearClockIn(r);
      // Announced once the checks have passed and a slot is known, so a refused clock-out leaves
      // no event. The subject comes from `before`, the record as it was ahead of the edits above.
      op.Journal().Announce(Subject(k, before),
                            ClockOutEvent{m.day,
                                          *slot,
                                          {result.in_hour, result.in_hundredths},
                                          {result.out_hour, result.out_hundredths},
                                          result.zone});
    });
    return result;
  });
}

}  // namespace ferrow::ops
