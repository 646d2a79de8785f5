/*
 * Approves, lists and reopens pay periods, and tells whether shifts changed after their approval.
 * Approvals live in the journal: approving announces an event with a digest per employee, and
 * reopening announces another that lifts it. Two later checks build on that. MarkApprovals looks
 * for journaled changes, while ApprovalDifferences compares fresh digests of the records with the
 * approved ones and reports what no journaled change accounts for. Both take their changes from
 * ShiftChanges.
 */
#include "ferrow/ops/period.h"

#include <chrono>
#include <map>
#include <set>
#include <variant>

#include "ferrow/data/employee_fields.h"
#include "ferrow/journal/journal.h"

namespace ferrow::ops {
namespace {

using admin::Date;
using std::chrono::sys_days;

struct Range {
  Date from, to;
};

// Both ends belong to the range, so a single day, with --from equal to --to, is valid.
Range RangeOf(const PeriodArgs& args) {
  const auto from = admin::ParseIsoDate(args.from);
  if (!from) admin::BadUsage("--from \"" + args.from + "\": give the date as YYYY-MM-DD");
  const auto to = admin::ParseIsoDate(args.to);
  if (!to) admin::BadUsage("--to \"" + args.to + "\": give the date as YYYY-MM-DD");
  if (sys_days{*from} > sys_days{*to}) {
    admin::BadUsage("--from " + args.from + " comes after --to " + args.to);
  }
  return {*from, *to};
}

void NeedJournal(Operation& op) {
  const auto& dir = op.Data().dir;
  if (!JournalIsOn(dir)) {
    admin::Fail(admin::FileMessage(JournalDir(dir),
                                   "no journal here; pay periods are approved in it "
                                   "(ferrow-admin journal start begins one)"));
  }
}

// Comes from the operation's clock, so a Context with another clock moves this date as well.
Date Today(const Operation& op) {
  const ClockReading now = op.ClockUsed().Now();
  return Date{std::chrono::year{now.year}, std::chrono::month{static_cast<unsigned>(now.month)},
              std::chrono::day{static_cast<unsigned>(now.day)}};
}

std::vector<Record> Records(Operation& op) {
  std::vector<Record> records;
  op.Employees().Scan(&op.Warned(), [&](std::size_t, const Record& r) { records.push_back(r); });
  return records;
}

std::string PeriodText(const admin::PayPeriod& p) {
  return "pay period " + p.approval.from + " to " + p.approval.to + " (approved " + p.approved_at +
         " by " + p.approved_by + ")";
}

// The work date of a journaled change of a shift, when it is one.
std::optional<Date> ChangedShiftDate(const JournalEvent& e) {
  // The work date of a clock-out is derived from the event's time and the day it names.
  if (const auto* out = std::get_if<ClockOutEvent>(&e.body)) return admin::WorkDate(e.at, out->day);
  // The three shift events share the base ShiftDay, so one pointer serves them all; it stays null
  // for other events.
  const ShiftDay* day = nullptr;
  if (const auto* add = std::get_if<ShiftAddEvent>(&e.body)) day = add;
  if (const auto* change = std::get_if<ShiftChangeEvent>(&e.body)) day = change;
  if (const auto* removed = std::get_if<ShiftDeleteEvent>(&e.body)) day = removed;
  if (day == nullptr) return std::nullopt;
  return admin::ParseIsoDate(day->date);
}

struct ShiftChange {
  std::string number;
  // The time of the journal event in UTC seconds, to compare with the time of an approval.
  std::int64_t utc = 0;
  // The work date of the shift, which decides the period it falls in; it can lie long before the
  // change itself.
  Date date;
};

// The journaled changes of shifts, a cleared clock-in among them (on the work date of the
// clock-in it clears: the employee's clock-in before it).
std::vector<ShiftChange> ShiftChanges(const std::filesystem::path& data_dir) {
  std::vector<ShiftChange> changes;
  // The last clock-in date seen for each number. This relies on events arriving in time order, so
  // that a clear finds the clock-in it follows.
  std::map<std::string, Date> clock_in_dates;
  admin::ForEachJournalEvent(data_dir, [&](const admin::LoggedEvent& e) {
    if (!e.event.subject.number) return;
    const std::string& number = *e.event.subject.number;
    if (std::holds_alternative<ClockInEvent>(e.event.body)) {
      clock_in_dates[number] = admin::WorkDate(e.event.at, WorkDayOf(e.event.at.local));
    } else if (std::holds_alternative<ClearEvent>(e.event.body)) {
      const auto in = clock_in_dates.find(number);
      // A clear with no clock-in before it in the journal has no date to go by and is left out.
      if (in != clock_in_dates.end())
        changes.push_back({number, e.event.at.utc_seconds, in->second});
    } else if (const auto date = ChangedShiftDate(e.event)) {
      changes.push_back({number, e.event.at.utc_seconds, *date});
    }
  });
  return changes;
}

}  // namespace

// Returns quietly when the day may change. For 10 March in a period approved for 1 to 14 March it
// refuses without after_approval, treats a missing or empty reason as bad usage with it, and lets
// the change through with both. Without a journal there are no approvals to respect.
void RefuseInApprovedPeriod(const std::filesystem::path& data_dir, const Date& work_date,
                            bool after_approval, const std::optional<std::string>& reason) {
  if (!JournalIsOn(data_dir)) return;
  const auto periods = admin::ReadPayPeriods(data_dir);
  const auto open = admin::OpenApprovals(periods, work_date, work_date);
  if (open.empty()) return;
  if (!after_approval) {
    admin::Fail("the work day " + admin::DateText(work_date) + " is in the " +
                PeriodText(*open.front()) +
                "; give --after-approval with --reason to change it after all");
  }
  if (!reason || reason->empty()) {
    admin::BadUsage("--after-approval: give --reason, why an approved shift changes");
  }
}

std::vector<std::string> ApprovedPeriodsOn(const std::filesystem::path& data_dir,
                                           const std::vector<Date>& dates) {
  std::vector<std::string> named;
  if (!JournalIsOn(data_dir)) return named;
  const auto periods = admin::ReadPayPeriods(data_dir);
  // Several dates can fall in the same period; the set of pointers into `periods` lets it be named
  // once, in the order it is first met.
  std::set<const admin::PayPeriod*> seen;
  for (const Date& date : dates) {
    for (const admin::PayPeriod* p : admin::OpenApprovals(periods, date, date)) {
      if (seen.insert(p).second) named.push_back(PeriodText(*p));
    }
  }
  return named;
}

// A row is marked when a journaled change of its employee falls within the row's days and within
// an approved period, at or after the approval. Take the week of 9 to 15 March 2026 with 1 to 14
// March approved: a later change to the 10th marks the row, one to the 15th does not.
void MarkApprovals(const std::filesystem::path& data_dir, admin::HoursReport& report,
                   std::vector<admin::HoursRow>& rows) {
  const auto periods = admin::ReadPayPeriods(data_dir);
  const auto open = admin::OpenApprovals(periods, report.from, report.to);
  if (open.empty()) return;
  for (const admin::PayPeriod* p : open) report.approved_periods.push_back(PeriodText(*p));
  const std::vector<ShiftChange> changes = ShiftChanges(data_dir);
  for (admin::HoursRow& row : rows) {
    for (const ShiftChange& c : changes) {
      if (c.number != row.number || sys_days{c.date} < sys_days{row.first} ||
          sys_days{c.date} > sys_days{row.last}) {
        continue;
      }
      row.changed_after_approval =
          row.changed_after_approval ||
          std::any_of(open.begin(), open.end(), [&](const admin::PayPeriod* p) {
            return c.utc >= p->approved_utc && sys_days{c.date} >= sys_days{p->from} &&
                   sys_days{c.date} <= sys_days{p->to};
          });
    }
  }
}

Outcome<PeriodApproveResult> ApprovePeriod(const Context& context, const PeriodArgs& args) {
  Operation op(context);
  return op.Run<PeriodApproveResult>([&] {
    const Range range = RangeOf(args);
    const admin::PayRules rules = ReportRules(args.rules_file, args.rule_settings);
    NeedJournal(op);
    const auto periods = admin::ReadPayPeriods(op.Data().dir);
    // One shared day is enough to refuse, which keeps a new approval from overlapping one that is
    // still open.
    if (const auto open = admin::OpenApprovals(periods, range.from, range.to); !open.empty()) {
      admin::Fail("a day of it is in the " + PeriodText(*open.front()) + "; period reopen --from " +
                  open.front()->approval.from + " --to " + open.front()->approval.to +
                  " --reason ... opens it");
    }
    const std::vector<Record> records = Records(op);
    auto digests = admin::DigestRecords(records, range.from, range.to, Today(op));
    // Every employee, so that a shift added later to one with none is seen too.
    for (const Record& r : records) {
      if (IsRemoved(r)) continue;
      const std::string number = admin::Utf8(admin::RecordNumber(r));
      // try_emplace leaves the digests made above alone. An employee without one gets the same
      // digest that ApprovalDifferences falls back on, so no shifts then and none now compare as
      // equal.
      digests.try_emplace(number, ApprovedEmployee{number, 0, ChainHash("", "")});
    }
    PeriodApproveResult result;
    result.approval = {args.from, args.to, admin::RulesText(rules), {}};
    for (auto& [number, digest] : digests) result.approval.employees.push_back(digest);
    // The event is the whole change and no data file is written after it, so it is marked as done
    // at once.
    op.Journal().Announce({}, result.approval);
    op.Journal().ChangeDone();
    return result;
  });
}

Outcome<PeriodListResult> ListPeriods(const Context& context) {
  Operation op(context);
  return op.Run<PeriodListResult>([&] {
    NeedJournal(op);
    PeriodListResult result;
    result.periods = admin::ReadPayPeriods(op.Data().dir);
    return result;
  });
}

Outcome<PeriodReopenResult> ReopenPeriod(const Context& context, const PeriodArgs& args) {
  Operation op(context);
  return op.Run<PeriodReopenResult>([&] {
    // Called for its refusals alone; the range itself is not needed.
    RangeOf(args);
    if (!context.reason || context.reason->empty()) {
      admin::BadUsage("period reopen: give --reason, why the approved hours change");
    }
    NeedJournal(op);
    const auto periods = admin::ReadPayPeriods(op.Data().dir);
    // The dates are compared as text with those stored by ApprovePeriod, so both must be the ones
    // approved; a part of the period is not enough, and one reopened already does not count.
    const bool approved = std::any_of(periods.begin(), periods.end(), [&](const auto& p) {
      return !p.reopened_by && p.approval.from == args.from && p.approval.to == args.to;
    });
    if (!approved) {
      admin::Fail("no approved pay period " + args.from + " to " + args.to +
                  " open to reopen (ferrow-admin period list)");
    }
    op.Journal().Announce({}, PeriodReopenedEvent{args.from, args.to});
    op.Journal().ChangeDone();
    PeriodReopenResult result;
    result.from = args.from;
    result.to = args.to;
    return result;
  });
}

std::vector<std::string> ApprovalDifferences(const std::filesystem::path& data_dir,
                                             const std::vector<Record>& records,
                                             const Date& today) {
  std::vector<std::string> differences;
  const auto periods = admin::ReadPayPeriods(data_dir);
  if (periods.empty()) return differences;
  const std::vector<ShiftChange> changes = ShiftChanges(data_dir);
  for (const admin::PayPeriod& p : periods) {
    if (p.reopened_by) continue;
    const auto now = admin::DigestRecords(records, p.from, p.to, today);
    // Numbers from both sides are gathered, so that an employee approved but gone from the
    // records, and one who has appeared since, are both compared.
    std::set<std::string> numbers;
    std::map<std::string, std::string> approved;
    for (const ApprovedEmployee& a : p.approval.employees) {
      approved[a.number] = a.sha256;
      numbers.insert(a.number);
    }
    for (const auto& [number, digest] : now) numbers.insert(number);
    for (const std::string& number : numbers) {
      const auto then = approved.find(number);
      const auto found = now.find(number);
      const std::string was = then == approved.end() ? ChainHash("", "") : then->second;
      const std::string is = found == now.end() ? ChainHash("", "") : found->second.sha256;
      if (was == is) continue;
      // One journaled change of this employee's shifts in the period, at or after the approval, is
      // enough to account for the difference.
      const bool journaled = std::any_of(changes.begin(), changes.end(), [&](const auto& c) {
        return c.number == number && c.utc >= p.approved_utc &&
               sys_days{c.date} >= sys_days{p.from} && sys_days{c.date} <= sys_days{p.to};
      });
      if (journaled) continue;
      differences.push_back("employee " + number + ": the shifts in the " + PeriodText(p) +
                            " differ from what was approved, and no journaled change made it so");
    }
  }
  return differences;
}

}  // namespace ferrow::ops
