#include "ferrow/ops/report.h"

#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/ops/zone_names.h"

namespace ferrow::ops {
namespace {

// Each day's total of every employee; the sheets give their rows in range order.
std::vector<int> DayTotals(const std::vector<int>& days,
                           const std::vector<admin::EmployeeTimesheet>& sheets) {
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

}  // namespace

Outcome<DayReportResult> DayReport(const Context& context, const DayReportArgs& args) {
  Operation op(context);
  return op.Run<DayReportResult>([&] {
    DayReportResult result;
    result.days = admin::DayRange(args.from, args.to);
    op.Employees().Scan(&op.Warned(), [&](std::size_t k, const Record& r) {
      result.sheets.push_back(admin::SumTimesheet(
          k, r, result.days, [&](const admin::Pair& p, const std::string& defect) {
            result.left_out.push_back({k, admin::Utf8(admin::RecordNumber(r)), admin::NumberText(r),
                                       p.day, p.slot, defect});
          }));
    });
    result.zone_names = ReadZoneNames(op.Data(), &op.Warned());
    result.day_totals = DayTotals(result.days, result.sheets);
    return result;
  });
}

}  // namespace ferrow::ops
