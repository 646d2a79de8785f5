#include "ferrow/texts/timesheet_text.h"

#include "ferrow/data/dates.h"
#include "ferrow/texts/text_table.h"

namespace ferrow::admin {
namespace {

std::string ZoneText(int zone, const ZoneNames& names) {
  if (zone < 1 || zone > kZoneCount) return std::to_string(zone);
  const std::string& name = names[zone - 1];
  return name.empty() ? std::to_string(zone) : std::to_string(zone) + " " + name;
}

std::string ZoneName(int zone, const ZoneNames& names) {
  return zone >= 1 && zone <= kZoneCount ? names[zone - 1] : "";
}

}  // namespace

std::string TimesheetTable(const std::vector<EmployeeTimesheet>& sheets,
                           const ZoneNames& zone_names) {
  TextTable table({"Number", "Name", "Date", "Zone", "Hours"}, {false, false, false, false, true});
  for (const auto& sheet : sheets) {
    const std::string name = sheet.first + " " + sheet.last;
    for (const auto& row : sheet.rows) {
      table.Add({sheet.number, name, DayText(row.day), ZoneText(row.zone, zone_names),
                 HoursText(row.hundredths)});
    }
    table.Add({sheet.number, name, "Total", "", HoursText(sheet.total)});
  }
  return table.Text();
}

std::string TimesheetCsv(const std::vector<EmployeeTimesheet>& sheets,
                         const ZoneNames& zone_names) {
  constexpr const char* kEol = "\r\n";
  std::string out = std::string("number,first name,last name,date,day,zone,zone name,hours") + kEol;
  for (const auto& sheet : sheets) {
    const std::string who =
        CsvField(sheet.number) + "," + CsvText(sheet.first) + "," + CsvText(sheet.last) + ",";
    for (const auto& row : sheet.rows) {
      out += who + CsvField(DayText(row.day)) + "," + std::to_string(row.day) + "," +
             std::to_string(row.zone) + "," + CsvText(ZoneName(row.zone, zone_names)) + "," +
             HoursText(row.hundredths) + kEol;
    }
  }
  return out;
}

std::string TimesheetTotalsCsv(const std::vector<EmployeeTimesheet>& sheets) {
  constexpr const char* kEol = "\r\n";
  std::string out = std::string("number,first name,last name,hours") + kEol;
  for (const auto& sheet : sheets) {
    out += CsvField(sheet.number) + "," + CsvText(sheet.first) + "," + CsvText(sheet.last) + "," +
           HoursText(sheet.total) + kEol;
  }
  return out;
}

std::string CsvText(std::string_view text) {
  constexpr std::string_view kFormulaStarts = "=+-@\t\r";
  if (!text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos) {
    return CsvField("'" + std::string(text));
  }
  return CsvField(text);
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace ferrow::admin
