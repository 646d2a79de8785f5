/*
 * Builds the hours report from the shifts the journal holds for a range of days. HoursReportOf
 * reads the shifts, drops those the filter excludes, and only then sums rows and day totals, so
 * both cover the same shifts. The employee file supplies names here, not hours. NameTheGone then
 * looks for names for the numbers of the rows that no current record holds, and MarkApprovals adds
 * what the pay periods say about the rows.
 */
#include "ferrow/ops/hours_report.h"

#include <chrono>
#include <map>
#include <set>
#include <utility>

#include "ferrow/data/employee_fields.h"
#include "ferrow/journal/employee_names.h"
#include "ferrow/journal/journal.h"
#include "ferrow/ops/period.h"
#include "ferrow/ops/zone_names.h"

namespace ferrow::ops {
namespace {

using std::chrono::sys_days;

// Walking the calendar instead of the shifts gives each day of the range an entry, as by_day[d]
// makes a zero for a day without shifts. With 750 hundredths on 2 March alone, a range of 1 to 3
// March yields 0, 750, 0.
std::vector<std::pair<admin::Date, int>> DayTotals(const HoursReport& report,
                                                   const std::vector<admin::JournalShift>& shifts) {
  std::map<sys_days, int> by_day;
  for (const admin::JournalShift& shift : shifts)
    by_day[sys_days{shift.work_date}] += shift.hundredths;
  std::vector<std::pair<admin::Date, int>> totals;
  for (sys_days d{report.from}; d <= sys_days{report.to}; d += std::chrono::days{1}) {
    totals.emplace_back(admin::Date{d}, by_day[d]);
  }
  return totals;
}

// The names the employee file holds: an employee's into `names`; those of removed records,
// under the number their field still holds, returned.
admin::EmployeeNames ReadFileNames(Operation& op, admin::EmployeeNames& names) {
  admin::EmployeeNames removed_records;
  std::error_code ec;
  // Without an employee file both maps stay empty, and the report goes on with what the journal
  // knows.
  if (!std::filesystem::exists(op.Data().EmployeePath(), ec)) return removed_records;
  op.Employees().Scan(&op.Warned(), [&](std::size_t, const Record& r) {
    auto both = std::make_pair(admin::Utf8(DecodeText(r, rec::kFirst)),
                               admin::Utf8(DecodeText(r, rec::kLast)));
    if (IsRemoved(r)) {
      removed_records.try_emplace(admin::KeptNumber(r), std::move(both));
    } else {
      // try_emplace keeps the names of the first record when two hold the same number.
      names.try_emplace(admin::Utf8(admin::RecordNumber(r)), std::move(both));
    }
  });
  return removed_records;
}

// A number of the rows no employee holds any more (removed, or renumbered) gets the names the
// journal's events gave it, or those of a removed record whose number field still holds it.
void NameTheGone(const std::filesystem::path& dir, const admin::EmployeeNames& removed_records,
                 HoursReportResult& result) {
  std::set<std::string> gone;
  for (const admin::HoursRow& row : result.rows) {
    if (!result.names.contains(row.number)) gone.insert(row.number);
  }
  if (gone.empty()) return;
  const admin::JournalEmployees journal = admin::ReadJournalEmployees(dir);
  for (const std::string& number : gone) {
    // The journal comes first, the removed record second. A number that neither knows gets no
    // name, but its row is still marked as removed below.
    if (const auto it = journal.find(number); it != journal.end()) {
      result.names.try_emplace(number, it->second.first, it->second.last);
    } else if (const auto record = removed_records.find(number); record != removed_records.end()) {
      result.names.try_emplace(number, record->second);
    }
  }
  for (admin::HoursRow& row : result.rows) row.removed = gone.contains(row.number);
}

}  // namespace

Outcome<HoursReportResult> HoursReportOf(const Context& context, const HoursReport& report,
                                         const ReportFilter& filter) {
  Operation op(context);
  return op.Run<HoursReportResult>([&] {
    const auto& dir = op.Data().dir;
    if (!JournalIsOn(dir)) {
      admin::Fail(admin::FileMessage(JournalDir(dir),
                                     "no journal here; a report by full dates reads it "
                                     "(ferrow-admin journal start begins one)"));
    }
    HoursReportResult result;
    result.report = report;
    admin::JournalShifts read = admin::ReadJournalShifts(dir, report.from, report.to);
    result.faults = read.faults;
    result.filed_before_journal = read.filed_before_journal;
    result.journal_began = read.journal_began;
    const admin::EmployeeNames removed_records = ReadFileNames(op, result.names);
    // The filter sees the names of current employees only, since NameTheGone has not run yet; a
    // number without one is tested with an empty name. Zone 0 stands for no zone filter.
    std::erase_if(read.shifts, [&](const admin::JournalShift& shift) {
      if (filter.zone != 0 && shift.zone != filter.zone) return true;
      if (!filter.employees) return false;
      const auto name = result.names.find(shift.number);
      return !filter.Keeps(shift.number, name == result.names.end()
                                             ? std::string()
                                             : name->second.first + " " + name->second.second);
    });
    result.rows = admin::SumHours(read.shifts, report.by, report.rules);
    result.day_totals = DayTotals(report, read.shifts);
    // Works on the numbers of the rows, so it has to follow SumHours.
    NameTheGone(dir, removed_records, result);
    MarkApprovals(dir, result.report, result.rows);
    result.zone_names = ReadZoneNames(op.Data(), &op.Warned());
    return result;
  });
}

}  // namespace ferrow::ops
