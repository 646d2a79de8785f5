/*
 * Builds the header and the rows of the payroll CSV. Both take the same PayrollColumns, and a file
 * is only well formed when its header and all its rows were made with equal settings. An optional
 * column must be added or moved in both functions at once.
 */
#include "ferrow/texts/payroll_csv.h"

#include "ferrow/data/timesheet.h"
#include "ferrow/texts/timesheet_text.h"

namespace ferrow::admin {
namespace {

constexpr const char* kEol = "\r\n";
constexpr const char* kYes = "yes";

}  // namespace

std::string PayrollCsvHeader(const PayrollColumns& columns) {
  return std::string("number,first name,last name,") +
         (columns.weeks ? "iso_year,iso_week,week_start" : "date") + ",zone,zone name,hours" +
         (columns.rules ? ",punched_hours,paid_hours,overtime_hours" : "") +
         (columns.approval ? ",changed_after_approval" : "") + ",clock_change,removed" + kEol;
}

std::string PayrollCsvRow(const PayrollColumns& columns, const PayrollRow& row) {
  std::string line =
      CsvField(row.number) + "," + CsvText(row.first) + "," + CsvText(row.last) + ",";
  line +=
      columns.weeks ? row.iso_year + "," + row.iso_week + "," + row.week_start : CsvField(row.date);
  // The hours column holds the amount to pay, so under pay rules the paid hours appear twice: here
  // and again in paid_hours. With 900 punched and 850 paid hundredths, this field is made from
  // 850.
  line += "," + (row.zone == 0 ? "" : std::to_string(row.zone)) + "," + CsvText(row.zone_name) +
          "," + HoursText(columns.rules ? row.paid : row.punched);
  if (columns.rules) {
    line +=
        "," + HoursText(row.punched) + "," + HoursText(row.paid) + "," + HoursText(row.overtime);
  }
  // The comma is written whether or not the row is marked, so that the columns after it stay in
  // place.
  if (columns.approval) line += std::string(",") + (row.changed_after_approval ? kYes : "");
  line += std::string(",") + (row.clock_change ? kYes : "") + "," + (row.removed ? kYes : "");
  return line + kEol;
}

}  // namespace ferrow::admin
