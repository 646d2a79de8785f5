/*
 * Builds the timesheet report from either of two sources and returns both kinds through one
 * variant. Report settles the dates and pay rules first, then hands over to DayReport, which scans
 * the employee records, or to HoursReportOf. DayReport works in a fixed order: sum each kept
 * record, narrow the sheets to a zone, replace the numbers of removed employees, then add up the
 * days. The later steps change or read the sheets the earlier ones filled, so their order matters.
 */
#include "ferrow/ops/report.h"

#include <algorithm>
#include <cmath>

#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/journal/employee_names.h"
#include "ferrow/journal/journal.h"
#include "ferrow/journal/journal_log.h"
#include "ferrow/ops/period.h"
#include "ferrow/ops/zone_names.h"

namespace ferrow::ops {
namespace {

// Each day's total of every employee; the sheets give their rows in range order.
std::vector<int> DayTotals(const std::vector<int>& days,
                           const std::vector<admin::EmployeeTimesheet>& sheets) {
  // One cursor per sheet walks the days and never goes back, so rows out of range order would be
  // missed. It stays on a match, since a day may have several rows. With days 364, 365, 1 and rows
  // of 800 on 364 and 400 on 1, the totals grow by 800, 0 and 400.
  std::vector<int> totals(days.size(), 0);
  for (const admin::EmployeeTimesheet& sheet : sheets) {
    std::size_t i = 0;
    for (const admin::TimesheetRow& row : sheet.rows) {
      while (i < days.size() && days[i] != row.day) ++i;
      if (i < days.size()) totals[i] += row.hundredths;
    }
  }
  return totals;
}

using ReportRange = std::variant<DayReportArgs, HoursReport>;

constexpr double kHoursPerWeek = 168;
constexpr int kHundredthsPerHour = 100;

// The rules file given, then the rule options over it; the weekly limit is one of them.
admin::PayRules RulesOf(const ReportArgs& args) {
  std::vector<RuleSetting> settings = args.rule_settings;
  if (args.overtime_after) {
    if (*args.overtime_after <= 0 || *args.overtime_after > kHoursPerWeek) {
      admin::BadUsage("--overtime-after: give the hours of a week, above 0 and at most 168");
    }
    // Added last, so it is applied after the file and the other settings. The hours go through
    // whole hundredths to become text like any other setting: 37.5 becomes 3750 before HoursText
    // writes it.
    settings.push_back({"overtime-after", admin::HoursText(static_cast<int>(std::lround(
                                              *args.overtime_after * kHundredthsPerHour)))});
  }
  return ReportRules(args.rules_file, settings);
}

// Where the report reads, from the form of its dates; throws bad usage.
ReportRange RangeOf(const ReportArgs& args) {
  const auto full_from = admin::ParseIsoDate(args.from);
  const auto full_to = admin::ParseIsoDate(args.to);
  if (full_from && full_to) {
    // The range is checked before the rules are read, so a bad range is reported ahead of a bad
    // rules file.
    HoursReport report =
        admin::CheckHoursReport(*full_from, *full_to, args.by, args.overtime_after);
    report.rules = RulesOf(args);
    return report;
  }
  // Just one of the two parsed as a full date. The two forms read different sources, so a mixed
  // range has no meaning.
  if (full_from || full_to) {
    admin::BadUsage("--from and --to: give both as YYYY-MM-DD, or both as MM-DD");
  }
  if (args.by != "day") {
    admin::BadUsage("--by week counts real weeks: give --from and --to as YYYY-MM-DD");
  }
  const auto from = admin::ParseMonthDay(args.from);
  if (!from) admin::BadUsage("--from \"" + args.from + "\": give the date as MM-DD");
  const auto to = admin::ParseMonthDay(args.to);
  if (!to) admin::BadUsage("--to \"" + args.to + "\": give the date as MM-DD");
  // A `from` later than `to` is let through here, because such a range runs across the new year.
  return DayReportArgs{*from, *to, RulesOf(args)};
}

template <typename Result>
Outcome<ReportResult> AsReport(Outcome<Result> outcome) {
  // A refusal passes through unchanged; only a result is moved into the variant, so callers of
  // Report see one type whichever source was read.
  if (!outcome) return Unexpected<Refusal>(outcome.error());
  return ReportResult(std::move(*outcome));
}

// Only the rows of the filter's zone, the total theirs.
void KeepZone(admin::EmployeeTimesheet& sheet, int zone) {
  std::erase_if(sheet.rows, [zone](const admin::TimesheetRow& row) { return row.zone != zone; });
  // The totals were summed over all zones, so they are built again from the rows that are left. A
  // sheet with no row in the zone stays in the report with totals of 0.
  sheet.total = sheet.paid_total = sheet.overtime_total = 0;
  for (const admin::TimesheetRow& row : sheet.rows) {
    sheet.total += row.hundredths;
    sheet.paid_total += row.paid;
    sheet.overtime_total += row.overtime;
  }
}

// Each day's latest date on or before today: the file holds no years.
std::vector<std::chrono::sys_days> DatesOf(const std::vector<int>& days, const ClockReading& now) {
  const EventTime today{now, 0};
  std::vector<std::chrono::sys_days> dates;
  dates.reserve(days.size());
  for (const int day : days) dates.emplace_back(admin::WorkDate(today, day));
  return dates;
}

// A removed employee's number from the journal, where it is on: the characters its record's
// number field still holds may run on past the number.
void KeepRemovedNumbers(const std::filesystem::path& data_dir,
                        std::vector<admin::EmployeeTimesheet>& sheets) {
  const bool any_removed = std::any_of(sheets.begin(), sheets.end(),
                                       [](const admin::EmployeeTimesheet& s) { return s.removed; });
  // The journal is read only when a removed employee is on a sheet and the journal is on;
  // otherwise the numbers stay as the records hold them.
  if (!any_removed || !JournalIsOn(data_dir)) return;
  const admin::JournalEmployees employees = admin::ReadJournalEmployees(data_dir);
  for (admin::EmployeeTimesheet& sheet : sheets) {
    if (!sheet.removed) continue;
    if (auto number = admin::RemovedNumberOf(employees, sheet.number, sheet.first, sheet.last)) {
      sheet.number = *number;
    }
  }
}

}  // namespace

Outcome<DayReportResult> DayReport(const Context& context, const DayReportArgs& args,
                                   const ReportFilter& filter) {
  Operation op(context);
  return op.Run<DayReportResult>([&] {
    DayReportResult result;
    result.range = args;
    result.days = admin::DayRange(args.from, args.to);
    // Runs parallel to result.days, one date for each day, all from the same clock reading, so a
    // midnight during the scan cannot split the range.
    const std::vector<std::chrono::sys_days> dates = DatesOf(result.days, op.ClockUsed().Now());
    const admin::TimesheetRange range{result.days, dates, args.rules};
    op.Employees().Scan(&op.Warned(), [&](std::size_t k, const Record& r) {
      // Left out before its days are summed: one employee of many costs one record's sums.
      if (filter.employees && !filter.Keeps(admin::Utf8(admin::RecordNumber(r)),
                                            admin::Utf8(DecodeText(r, rec::kFirst)) + " " +
                                                admin::Utf8(DecodeText(r, rec::kLast)))) {
        return;
      }
      // Pairs that cannot be counted come back through the callback with their defect. They are
      // collected before the zone filter runs, so left_out covers every zone even when the sheets
      // show one.
      result.sheets.push_back(
          admin::SumTimesheet(k, r, range, [&](const admin::Pair& p, const std::string& defect) {
            result.left_out.push_back({k, admin::Utf8(admin::RecordNumber(r)), admin::NumberText(r),
                                       p.day, p.slot, defect});
          }));
    });
    if (filter.zone != 0) {
      for (admin::EmployeeTimesheet& sheet : result.sheets) KeepZone(sheet, filter.zone);
    }
    KeepRemovedNumbers(op.Data().dir, result.sheets);
    result.zone_names = ReadZoneNames(op.Data(), &op.Warned());
    // Must follow KeepZone: the day totals are summed from the rows still on the sheets, and so
    // count only the chosen zone when there is one.
    result.day_totals = DayTotals(result.days, result.sheets);
    result.approved_periods =
        ApprovedPeriodsOn(op.Data().dir, std::vector<admin::Date>(dates.begin(), dates.end()));
    return result;
  });
}

Outcome<ReportResult> Report(const Context& context, const ReportArgs& args,
                             const ReportFilter& filter) {
  ReportRange range;
  try {
    // This runs before any Operation exists, so no Run is there to turn a thrown error into a
    // refusal. The catch does it here, and bad dates or rules reach the caller in the same form as
    // a failure inside the report.
    range = RangeOf(args);
  } catch (const admin::AdminError& e) {
    return Unexpected<Refusal>(Refusal{e.Code(), e.what(), {}, std::nullopt});
  }
  if (const auto* days = std::get_if<DayReportArgs>(&range)) {
    return AsReport(DayReport(context, *days, filter));
  }
  return AsReport(HoursReportOf(context, std::get<HoursReport>(range), filter));
}

ReportForm BestReportForm(const Context& context) {
  return JournalIsOn(context.data_dir) ? ReportForm::kFullDates : ReportForm::kDays;
}

}  // namespace ferrow::ops
