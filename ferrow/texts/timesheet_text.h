// The timesheet as text: the table for reading and the CSV (RFC 4180, UTF-8, a header line)
// for a spreadsheet or payroll.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ferrow/data/timesheet.h"

namespace ferrow::admin {

// Under pay rules (`rules`: any applied) the punched, paid and overtime hours; a removed
// employee is marked as such.
std::string TimesheetTable(const std::vector<EmployeeTimesheet>& sheets,
                           const ZoneNames& zone_names, bool rules = false);
// The CSV holds data rows only, in the payroll columns (texts/payroll_csv.h): the totals go to
// their own CSV, one row per employee.
std::string TimesheetCsv(const std::vector<EmployeeTimesheet>& sheets, const ZoneNames& zone_names,
                         bool rules = false);
std::string TimesheetTotalsCsv(const std::vector<EmployeeTimesheet>& sheets, bool rules = false);

// A removed employee's name as tables show it.
std::string ListedName(const std::string& first, const std::string& last, bool removed);

// One CSV field: quoted (quotes doubled) when it holds a comma, a quote, CR or LF.
std::string CsvField(std::string_view text);
// A field of text a person typed (a name, a zone name, a reason, a site): one that begins as a
// spreadsheet's formula does (=, +, -, @, a tab or CR) gets a leading ', so that a spreadsheet
// shows it as text instead of running it. Numbers and dates go through CsvField.
std::string CsvText(std::string_view text);

}  // namespace ferrow::admin
