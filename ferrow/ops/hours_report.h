// The report by full dates, from the journal: the hours its clock-out events filed per employee
// and day or ISO week (journal/journal_report), the names the employee file holds now, and
// each day's total of all employees.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "ferrow/data/timesheet.h"
#include "ferrow/journal/journal_report.h"
#include "ferrow/ops/operation.h"
#include "ferrow/ops/report_filter.h"

namespace ferrow::ops {

using admin::HoursReport;  // the range, by day or week, and the weekly limit, checked

struct HoursReportResult : Reported {
  HoursReport report;
  std::vector<admin::HoursRow> rows;
  std::vector<std::pair<admin::Date, int>> day_totals;  // every day of the range, hundredths
  // Of every number of the rows: a removed employee's from the journal (the rows mark them).
  admin::EmployeeNames names;
  admin::ZoneNames zone_names;
  std::vector<admin::LogFault> faults;  // journal lines the report could not read
  // The pairs of these days filed before the journal began, which count nothing here.
  std::size_t filed_before_journal = 0;
  std::optional<admin::Date> journal_began;
};

// Refused when the directory has no journal.
Outcome<HoursReportResult> HoursReportOf(const Context& context, const HoursReport& report,
                                         const ReportFilter& filter = {});

}  // namespace ferrow::ops
