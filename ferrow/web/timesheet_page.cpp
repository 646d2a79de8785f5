#include "ferrow/web/timesheet_page.h"

#include <map>
#include <vector>

#include "ferrow/data/dates.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/journal/journal_log.h"
#include "ferrow/web/bar_chart.h"
#include "ferrow/web/html.h"
#include "ferrow/web/page_parts.h"

namespace ferrow::admin::web {
namespace {

// One line of an employee's timesheet: a day (or week), in one zone when the zone is known.
struct SheetLine {
  std::string period;
  std::string zone;
  int hours = 0;
  int overtime = 0;
};

struct Sheet {
  std::string number;
  std::string name;
  int total = 0;
  int overtime = 0;
  std::vector<SheetLine> lines;
};

// What the tables of a timesheet show besides the period and the hours.
struct SheetColumns {
  const char* period = "Date";
  bool zone = false;
  bool overtime = false;
  std::optional<int> limit;  // the weekly overtime limit, hundredths
};

std::string FilterInputs(const SheetFilterChoice& filter, const ZoneNames& zones) {
  std::string html = "<label>Employee (number or name)<input type=\"search\" name=\"q\" value=\"" +
                     Escape(filter.search) +
                     "\"></label><label>Zone<select name=\"zone\"><option value=\"\">every "
                     "zone</option>";
  for (int z = 1; z <= kZoneCount; ++z) {
    const std::string value = std::to_string(z);
    html += "<option value=\"" + value + "\"" + (filter.zone == value ? " selected" : "") + ">" +
            Escape(ZoneLabel(z, zones)) + "</option>";
  }
  return html + "</select></label>";
}

std::string FilterQuery(const SheetFilterChoice& filter) {
  return "&q=" + UrlEncode(filter.search) + "&zone=" + UrlEncode(filter.zone);
}

std::string CsvLink(const std::string& query) {
  return "<a href=\"/timesheets.csv?" + Escape(query) + "\" download>Download CSV</a>";
}

// Each period's hours in the order the lines give them, the zones of one period together.
std::vector<Bar> PeriodBars(const Sheet& sheet) {
  std::vector<Bar> bars;
  for (const SheetLine& line : sheet.lines) {
    if (bars.empty() || bars.back().label != line.period) bars.push_back({line.period, 0});
    bars.back().hundredths += line.hours;
  }
  return bars;
}

std::string SheetTable(const Sheet& sheet, const SheetColumns& columns) {
  std::string html =
      std::string("<table class=\"days\"><thead><tr><th>") + columns.period + "</th>" +
      (columns.zone ? "<th>Zone</th>" : "") + "<th class=\"num\">Hours</th>" +
      (columns.overtime ? "<th class=\"num\">Regular</th><th class=\"num\">Overtime</th>" : "") +
      "</tr></thead><tbody>";
  for (const SheetLine& line : sheet.lines) {
    html += "<tr>" + Cell(columns.period, Escape(line.period)) +
            (columns.zone ? Cell("Zone", Escape(line.zone)) : "") +
            Cell("Hours", HoursText(line.hours), true) +
            (columns.overtime ? Cell("Regular", HoursText(line.hours - line.overtime), true) +
                                    Cell("Overtime", HoursText(line.overtime), true)
                              : "") +
            "</tr>";
  }
  return html + "</tbody></table>";
}

// Every employee's total first, the days folded under it; a chart each when they are few.
std::string Sheets(const std::vector<Sheet>& sheets, const SheetColumns& columns) {
  int total = 0;
  for (const Sheet& sheet : sheets) total += sheet.total;
  std::string html = "<section id=\"timesheet\" aria-label=\"Each employee\"><h2>" +
                     std::to_string(sheets.size()) +
                     (sheets.size() == 1 ? " employee, " : " employees, ") + HoursText(total) +
                     " hours</h2>";
  if (sheets.empty()) html += "<p class=\"muted\">No shifts filed in these days.</p>";
  const bool charts = sheets.size() <= kChartedEmployees;
  if (!charts) {
    html +=
        "<p class=\"muted\">Search for an employee, or choose a zone, to see a chart for "
        "each employee.</p>";
  }
  for (const Sheet& sheet : sheets) {
    html += "<details class=\"sheet\" data-number=\"" + Escape(sheet.number) +
            "\"><summary><span class=\"who\">" + Escape(sheet.number) + " " + Escape(sheet.name) +
            "</span> <span class=\"sum\">" + HoursText(sheet.total) + " hours" +
            (columns.overtime ? ", " + HoursText(sheet.overtime) + " overtime" : "") +
            "</span></summary>";
    if (charts) {
      html += BarChartSvg(PeriodBars(sheet), "Hours of " + sheet.number + " " + sheet.name,
                          columns.limit);
    }
    html += SheetTable(sheet, columns) + "</details>";
  }
  return html + "</section>";
}

std::string AllChart(const std::vector<Bar>& bars, const std::string& from, const std::string& to,
                     bool filtered) {
  int total = 0;
  for (const Bar& b : bars) total += b.hundredths;
  return std::string("<div class=\"card\"><h2>Hours per day, ") +
         (filtered ? "everyone shown: " : "all employees: ") + HoursText(total) + "</h2>" +
         BarChartSvg(bars, "Hours per day from " + from + " to " + to) + "</div>";
}

bool Filtered(const SheetFilterChoice& filter) {
  return !filter.search.empty() || !filter.zone.empty();
}

}  // namespace

std::string TimesheetPage(const Viewer& viewer, const TimesheetChoice& choice,
                          const std::optional<TimesheetData>& data, const ZoneNames& zones,
                          const std::optional<Notice>& notice) {
  const std::string query =
      "from=" + UrlEncode(choice.from) + "&to=" + UrlEncode(choice.to) + FilterQuery(choice.filter);
  std::string body = "<h1>Timesheets</h1>" + NoticeBox(notice) +
                     "<form class=\"inline card\" method=\"get\" action=\"/timesheets\">" +
                     TextInput("From (MM-DD)", "from", choice.from, " required size=\"6\"") +
                     TextInput("To (MM-DD)", "to", choice.to, " required size=\"6\"") +
                     FilterInputs(choice.filter, zones) + "<button type=\"submit\">Show</button>";
  if (data) body += CsvLink(query);
  body += "</form>";
  if (!data) return Document("Timesheets", viewer, Section::kTimesheets, body);

  std::vector<Bar> bars;
  for (std::size_t i = 0; i < data->days.size(); ++i) {
    bars.push_back({DayText(data->days[i]), data->day_totals[i]});
  }
  body += AllChart(bars, choice.from, choice.to, Filtered(choice.filter));
  for (const std::string& defect : data->defects) {
    body += "<div class=\"error\">" + Escape(defect) + "</div>";
  }
  std::vector<Sheet> sheets;
  for (const EmployeeTimesheet& e : data->sheets) {
    if (e.rows.empty()) continue;
    Sheet sheet{e.number, e.first + " " + e.last, e.total, 0, {}};
    for (const TimesheetRow& row : e.rows) {
      sheet.lines.push_back({DayText(row.day), ZoneLabel(row.zone, zones), row.hundredths, 0});
    }
    sheets.push_back(std::move(sheet));
  }
  body += Sheets(sheets, {"Date", true, false, std::nullopt});
  return Document("Timesheets", viewer, Section::kTimesheets, body);
}

std::string JournalTimesheetPage(const Viewer& viewer, const JournalChoice& choice,
                                 const std::optional<JournalTimesheet>& data,
                                 const ZoneNames& zones, const std::optional<Notice>& notice) {
  const std::string query = "from=" + UrlEncode(choice.from) + "&to=" + UrlEncode(choice.to) +
                            "&by=" + (choice.weeks ? "week" : "day") +
                            "&overtime=" + UrlEncode(choice.overtime) + FilterQuery(choice.filter);
  std::string body =
      "<h1>Timesheets</h1>" + NoticeBox(notice) +
      "<form class=\"inline card\" method=\"get\" action=\"/timesheets\">" +
      TextInput("From (YYYY-MM-DD)", "from", choice.from, " required size=\"10\"") +
      TextInput("To (YYYY-MM-DD)", "to", choice.to, " required size=\"10\"") +
      "<label>By<select name=\"by\"><option value=\"day\"" + (choice.weeks ? "" : " selected") +
      ">day</option><option value=\"week\"" + (choice.weeks ? " selected" : "") +
      ">ISO week</option></select></label>" +
      TextInput("Overtime after (hours a week)", "overtime", choice.overtime, " size=\"5\"") +
      FilterInputs(choice.filter, zones) + "<button type=\"submit\">Show</button>";
  if (data) body += CsvLink(query);
  body += "</form>";
  if (!data) return Document("Timesheets", viewer, Section::kTimesheets, body);

  std::vector<Bar> bars;
  for (const auto& [date, hundredths] : data->day_totals) {
    bars.push_back({DateText(date).substr(5), hundredths});
  }
  body += AllChart(bars, choice.from, choice.to, Filtered(choice.filter));
  for (const std::string& fault : data->faults) {
    body += "<div class=\"error\">" + Escape(fault) + "</div>";
  }
  std::vector<Sheet> sheets;
  for (const HoursRow& r : data->rows) {
    if (sheets.empty() || sheets.back().number != r.number) {
      const auto name = data->names.find(r.number);
      sheets.push_back({r.number, name == data->names.end() ? "" : name->second, 0, 0, {}});
    }
    Sheet& sheet = sheets.back();
    sheet.total += r.hundredths;
    sheet.overtime += r.overtime;
    sheet.lines.push_back({r.period, "", r.hundredths, r.overtime});
  }
  const bool overtime = !choice.overtime.empty();
  std::optional<int> limit;
  if (overtime && data->overtime_after) limit = data->overtime_after;
  body += Sheets(sheets, {choice.weeks ? "Week" : "Date", false, overtime, limit});
  return Document("Timesheets", viewer, Section::kTimesheets, body);
}

}  // namespace ferrow::admin::web
