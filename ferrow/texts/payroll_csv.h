// The columns a payroll import reads, one row per employee, day (or ISO week) and zone, the
// same in the report from the employee file and the one from the journal:
//   number, first name, last name, date (or iso_year, iso_week, week_start), zone, zone name,
//   hours, [punched_hours, paid_hours, overtime_hours under pay rules],
//   [changed_after_approval over approved pay periods], clock_change, removed
// `hours` are the hours to pay: under pay rules the paid hours, otherwise the punched ones.
#pragma once

#include <string>

namespace ferrow::admin {

struct PayrollColumns {
  bool weeks = false;     // iso_year, iso_week, week_start instead of date
  bool rules = false;     // punched_hours, paid_hours, overtime_hours
  bool approval = false;  // changed_after_approval
};

struct PayrollRow {
  std::string number;
  std::string first, last;
  std::string date;                            // YYYY-MM-DD, or MM-DD from the file
  std::string iso_year, iso_week, week_start;  // by week
  int zone = 0;                                // 0: not known (left empty)
  std::string zone_name;
  int punched = 0;   // hundredths
  int paid = 0;      // hundredths, overtime included
  int overtime = 0;  // hundredths
  bool clock_change = false;
  bool removed = false;
  bool changed_after_approval = false;
};

// The header line and a row, each ending in CRLF.
std::string PayrollCsvHeader(const PayrollColumns& columns);
std::string PayrollCsvRow(const PayrollColumns& columns, const PayrollRow& row);

}  // namespace ferrow::admin
