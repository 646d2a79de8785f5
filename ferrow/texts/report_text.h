// The journal's hours report (journal/journal_report.h) as ferrow-admin prints it: a table
// with a total row after each employee, or CSV with data rows only, and the totals as CSV.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "ferrow/data/timesheet.h"
#include "ferrow/journal/journal_report.h"

namespace ferrow::admin {

// The report: a table with a total row after each employee, or CSV with data rows only. In the
// table, the hours of a row with a late shift are marked with a star, explained below it.
// The CSV in the payroll columns (admin/payroll_csv.h); a zone 0 (not known) is left empty.
void WriteHoursReport(std::ostream& out, const HoursReport& report,
                      const std::vector<HoursRow>& rows, const EmployeeNames& names, bool csv,
                      const ZoneNames& zone_names = ZoneNames{});
// The totals as CSV, one row per employee.
void WriteHoursTotals(std::ostream& out, const HoursReport& report,
                      const std::vector<HoursRow>& rows, const EmployeeNames& names);

// The report's CSV and the totals' CSV as texts.
std::string HoursCsv(const HoursReport& report, const std::vector<HoursRow>& rows,
                     const EmployeeNames& names, const ZoneNames& zone_names = ZoneNames{});
std::string HoursTotalsCsv(const HoursReport& report, const std::vector<HoursRow>& rows,
                           const EmployeeNames& names);

// One site's rows and names, in a report of several sites.
struct SiteHours {
  std::string site;
  std::vector<HoursRow> rows;
  EmployeeNames names;
  ZoneNames zone_names = {};
};

// Several sites' reports: as a table, each site's under "Site NAME", a blank line between them;
// as CSV, one header with a `site` column first and each row led by its site.
void WriteSitesHoursReport(std::ostream& out, const HoursReport& report,
                           const std::vector<SiteHours>& sites, bool csv);
// Their totals as CSV, likewise with a `site` column first.
void WriteSitesHoursTotals(std::ostream& out, const HoursReport& report,
                           const std::vector<SiteHours>& sites);

}  // namespace ferrow::admin
