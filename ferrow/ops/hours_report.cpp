#include "ferrow/ops/hours_report.h"

#include <chrono>
#include <map>

#include "ferrow/data/employee_fields.h"
#include "ferrow/journal/journal.h"

namespace ferrow::ops {
namespace {

using std::chrono::sys_days;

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
    std::error_code ec;
    if (std::filesystem::exists(op.Data().EmployeePath(), ec)) {
      op.Employees().Scan(&op.Warned(), [&](std::size_t, const Record& r) {
        if (IsRemoved(r)) return;
        result.names.try_emplace(admin::Utf8(admin::RecordNumber(r)),
                                 admin::Utf8(DecodeText(r, rec::kFirst)),
                                 admin::Utf8(DecodeText(r, rec::kLast)));
      });
    }
    std::erase_if(read.shifts, [&](const admin::JournalShift& shift) {
      if (filter.zone != 0 && shift.zone != filter.zone) return true;
      if (!filter.employees) return false;
      const auto name = result.names.find(shift.number);
      return !filter.Keeps(shift.number, name == result.names.end()
                                             ? std::string()
                                             : name->second.first + " " + name->second.second);
    });
    result.rows = admin::SumHours(read.shifts, report.by, report.overtime_after);
    result.day_totals = DayTotals(report, read.shifts);
    return result;
  });
}

}  // namespace ferrow::ops
