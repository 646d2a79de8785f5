/*
 * Turns employee timesheets into an aligned table for reading or into CSV text. The table and the
 * row CSV walk each sheet's rows in the order given, while the totals CSV reads just the sheet's
 * sums. The `rules` flag has to reach the header and the rows alike, since it decides how many
 * hour columns both have. Typed text in the totals CSV goes through CsvText, which ends in
 * CsvField for the quoting.
 */
#include "ferrow/texts/timesheet_text.h"

#include "ferrow/data/dates.h"
#include "ferrow/texts/payroll_csv.h"
#include "ferrow/texts/text_table.h"

namespace ferrow::admin {
namespace {

std::string ZoneText(int zone, const ZoneNames& names) {
  // Zones count from 1 and names from 0, hence the check before names[zone - 1]. An unnamed or
  // out-of-range zone still shows its number.
  if (zone < 1 || zone > kZoneCount) return std::to_string(zone);
  const std::string& name = names[zone - 1];
  return name.empty() ? std::to_string(zone) : std::to_string(zone) + " " + name;
}

std::string ZoneName(int zone, const ZoneNames& names) {
  return zone >= 1 && zone <= kZoneCount ? names[zone - 1] : "";
}

}  // namespace

std::string ListedName(const std::string& first, const std::string& last, bool removed) {
  return first + " " + last + (removed ? " (removed)" : "");
}

std::string TimesheetTable(const std::vector<EmployeeTimesheet>& sheets,
                           const ZoneNames& zone_names, bool rules) {
  std::vector<std::string> header{"Number", "Name", "Date", "Zone"};
  std::vector<bool> right{false, false, false, false};
  // Hour columns are appended to both vectors together, so the alignment flags stay in step with
  // the header.
  for (const char* column : rules ? std::vector<const char*>{"Punched", "Paid", "Overtime"}
                                  : std::vector<const char*>{"Hours"}) {
    header.emplace_back(column);
    right.push_back(true);
  }
  TextTable table(header, right);
  auto add = [&](std::vector<std::string> cells, int punched, int paid, int overtime) {
    if (rules) {
      cells.insert(cells.end(), {HoursText(punched), HoursText(paid), HoursText(overtime)});
    } else {
      // Without rules the paid and overtime arguments are ignored.
      cells.push_back(HoursText(punched));
    }
    table.Add(cells);
  };
  for (const auto& sheet : sheets) {
    const std::string name = ListedName(sheet.first, sheet.last, sheet.removed);
    for (const auto& row : sheet.rows) {
      add({sheet.number, name, DayText(row.day), ZoneText(row.zone, zone_names)}, row.hundredths,
          row.paid, row.overtime);
    }
    // The total is an ordinary table row with "Total" in the date cell and no zone.
    add({sheet.number, name, "Total", ""}, sheet.total, sheet.paid_total, sheet.overtime_total);
  }
  return table.Text();
}

std::string TimesheetCsv(const std::vector<EmployeeTimesheet>& sheets, const ZoneNames& zone_names,
                         bool rules) {
  const PayrollColumns columns{false, rules};
  std::string out = PayrollCsvHeader(columns);
  for (const auto& sheet : sheets) {
    for (const auto& row : sheet.rows) {
      // The values are matched by position, so their order must follow the payroll row's fields.
      out += PayrollCsvRow(columns, {sheet.number,
                                     sheet.first,
                                     sheet.last,
                                     DayText(row.day),
                                     {},
                                     {},
                                     {},
                                     row.zone,
                                     ZoneName(row.zone, zone_names),
                                     row.hundredths,
                                     row.paid,
                                     row.overtime,
                                     false,
                                     sheet.removed});
    }
  }
  return out;
}

std::string TimesheetTotalsCsv(const std::vector<EmployeeTimesheet>& sheets, bool rules) {
  constexpr const char* kEol = "\r\n";
  std::string out = std::string("number,first name,last name,hours") +
                    (rules ? ",punched_hours,paid_hours,overtime_hours" : "") + ",removed" + kEol;
  for (const auto& sheet : sheets) {
    out += CsvField(sheet.number) + "," + CsvText(sheet.first) + "," + CsvText(sheet.last) + "," +
           HoursText(rules ? sheet.paid_total : sheet.total);
    if (rules) {
      out += "," + HoursText(sheet.total) + "," + HoursText(sheet.paid_total) + "," +
             HoursText(sheet.overtime_total);
    }
    out += std::string(",") + (sheet.removed ? "yes" : "") + kEol;
  }
  return out;
}

std::string CsvText(std::string_view text) {
  constexpr std::string_view kFormulaStarts = "=+-@\t\r";
  if (!text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos) {
    // The apostrophe goes in before quoting, so it lands inside the quotes: -5,0 becomes "'-5,0".
    return CsvField("'" + std::string(text));
  }
  return CsvField(text);
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    // Doubles an inner quote: a "b" becomes "a ""b""".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace ferrow::admin
