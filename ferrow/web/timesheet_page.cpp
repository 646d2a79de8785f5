/*
 * Builds the HTML of the Timesheets page in two forms, one from rows with day numbers and zones,
 * the other from journal rows by date or ISO week. Both put the form, the chart of everyone and
 * the messages into one string, then group the rows into a sheet per employee and pass all of it
 * to a common builder. Lines only point to period and zone texts that the page functions own, so
 * those texts must stay in place until the page is finished. Without data the page ends after the
 * form. Hours are whole hundredths throughout and become decimals only as they are written out.
 */
#include "ferrow/web/timesheet_page.h"

#include <array>
#include <charconv>
#include <map>
#include <string_view>
#include <vector>

#include "ferrow/data/dates.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/journal/journal_log.h"
#include "ferrow/web/bar_chart.h"
#include "ferrow/web/html.h"
#include "ferrow/web/page_parts.h"

namespace ferrow::admin::web {
namespace {

// One line of an employee's timesheet: a day (or week), in one zone when the zone is known. The
// texts are escaped already, made once for all employees (a page may show 10,000 of them).
struct SheetLine {
  const std::string* period = nullptr;
  // Null on the journal page, where the zone column is off and the pointer is not followed.
  const std::string* zone = nullptr;
  // In hundredths: 850 is 8.50 hours. Overtime is a part of these hours, not an addition to them.
  int hours = 0;
  int overtime = 0;
  bool changed = false;  // a shift of it journaled after its pay period's approval
};

struct Sheet {
  std::string number;
  std::string name;
  int total = 0;
  int overtime = 0;
  std::vector<SheetLine> lines;
  bool changed = false;  // a line of it is
};

constexpr std::string_view kChangedBadge =
    " <span class=\"badge changed\">changed after approval</span>";

// What the tables of a timesheet show besides the period and the hours.
struct SheetColumns {
  // The column's title, but SheetHead also reads its first letter: W stands for weeks, anything
  // else for dates.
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
    // The filter is compared as text: "3" marks zone 3, while an empty one marks no option, and
    // the browser then shows the first, every zone.
    html += "<option value=\"" + value + "\"" + (filter.zone == value ? " selected" : "") + ">" +
            Escape(ZoneLabel(z, zones)) + "</option>";
  }
  return html + "</select></label>";
}

std::string FilterQuery(const SheetFilterChoice& filter) {
  // Starts with & because the callers append it to a query that has fields already.
  return "&q=" + UrlEncode(filter.search) + "&zone=" + UrlEncode(filter.zone);
}

std::string CsvLink(const std::string& query) {
  // The values in the query are URL-encoded by now; Escape is for the HTML attribute around them.
  return "<a href=\"/timesheets.csv?" + Escape(query) + "\" download>Download CSV</a>";
}

// Each period's hours in the order the lines give them, the zones of one period together.
std::vector<Bar> PeriodBars(const Sheet& sheet) {
  std::vector<Bar> bars;
  for (const SheetLine& line : sheet.lines) {
    // Only neighbouring lines are merged, so the lines of one period must stand together. Two
    // lines of one day with 600 and 250 make a single bar of 850; apart from each other they would
    // make two bars of the same label.
    if (bars.empty() || bars.back().label != *line.period) bars.push_back({*line.period, 0});
    bars.back().hundredths += line.hours;
  }
  return bars;
}

// The head of every employee's table, made once. Its class names the columns, so that the style
// sheet labels the cells of a phone's cards (a cell of 10,000 employees' days carries no label).
std::string SheetHead(const SheetColumns& columns) {
  // Dates with zones give "date-zone", weeks with overtime "week-overtime". A renamed class needs
  // the same change in the style sheet. The columns and their order must match the cells that
  // AppendSheetTable writes, which also closes the table left open here.
  const std::string kind = std::string(columns.period[0] == 'W' ? "week" : "date") +
                           (columns.zone ? "-zone" : "") + (columns.overtime ? "-overtime" : "");
  return "<table class=\"days " + kind + "\"><thead><tr><th>" + columns.period + "</th>" +
         (columns.zone ? "<th>Zone</th>" : "") + "<th class=\"num\">Hours</th>" +
         (columns.overtime ? "<th class=\"num\">Regular</th><th class=\"num\">Overtime</th>" : "") +
         "</tr></thead><tbody>";
}

// A cell appended where it goes: no text is built twice; the style sheet aligns the figures.
void AppendCell(std::string& html, std::string_view text) {
  html += "<td>";
  html += text;
  html += "</td>";
}

// HoursText's figure appended in place: "8.50".
void AppendHours(std::string& html, int hundredths) {
  // In C++ the remainder of a negative number is negative too, so the digit arithmetic below would
  // give characters under '0'.
  if (hundredths < 0) {
    html += HoursText(hundredths);
    return;
  }
  // Large enough for any int divided by 100, so to_chars cannot run out of room.
  std::array<char, 16> digits{};
  const auto end =
      std::to_chars(digits.data(), digits.data() + digits.size(), hundredths / 100).ptr;
  html.append(digits.data(), end);
  html += '.';
  // For 1205 the whole part is 12, then 5 / 10 gives 0 and 1205 % 10 gives 5: "12.05", with the
  // zero kept.
  html += static_cast<char>('0' + hundredths % 100 / 10);
  html += static_cast<char>('0' + hundredths % 10);
}

void AppendSheetTable(std::string& html, const std::string& head, const Sheet& sheet,
                      const SheetColumns& columns) {
  html += head;
  for (const SheetLine& line : sheet.lines) {
    html += "<tr>";
    // Period and zone go in as they are: they were escaped when made, and escaping them again
    // would garble them.
    AppendCell(html, *line.period);
    if (columns.zone) AppendCell(html, *line.zone);
    html += "<td>";
    AppendHours(html, line.hours);
    if (line.changed) html += kChangedBadge;
    html += "</td>";
    if (columns.overtime) {
      // The regular hours are what the overtime leaves: 4250 with 250 overtime shows 40.00 and
      // 2.50.
      AppendCell(html, HoursText(line.hours - line.overtime));
      AppendCell(html, HoursText(line.overtime));
    }
    html += "</tr>";
  }
  html += "</tbody></table>";
}

// Both sizes are estimates used only to reserve memory; a figure too low costs another allocation,
// not a wrong page.
constexpr std::size_t kBytesPerSheet = 200;  // an employee's summary, besides the table head
constexpr std::size_t kBytesPerLine = 120;

// Every employee's total first, the days folded under it; a chart each when they are few.
// Appended in place: the sheets of 10,000 employees are megabytes.
void AppendSheets(std::string& html, const std::vector<Sheet>& sheets,
                  const SheetColumns& columns) {
  int total = 0;
  for (const Sheet& sheet : sheets) total += sheet.total;
  html += "<section id=\"timesheet\" aria-label=\"Each employee\"><h2>" +
          std::to_string(sheets.size()) + (sheets.size() == 1 ? " employee, " : " employees, ") +
          HoursText(total) + " hours</h2>";
  if (sheets.empty()) html += "<p class=\"muted\">No shifts filed in these days.</p>";
  // Decided by the employees on this page, so a search or a zone that leaves few enough brings the
  // charts back.
  const bool charts = sheets.size() <= kChartedEmployees;
  const std::string head = SheetHead(columns);
  if (!charts) {
    html +=
        "<p class=\"muted\">Search for an employee, or choose a zone, to see a chart for "
        "each employee.</p>";
  }
  for (const Sheet& sheet : sheets) {
    const std::string number = Escape(sheet.number);
    html += "<details class=\"sheet\" data-number=\"";
    html += number;
    html += "\"><summary><span class=\"who\">";
    html += number;
    html += " ";
    html += Escape(sheet.name);
    html += "</span>";
    if (sheet.changed) html += kChangedBadge;
    html += " <span class=\"sum\">";
    html += HoursText(sheet.total);
    html += " hours";
    if (columns.overtime) html += ", " + HoursText(sheet.overtime) + " overtime";
    html += "</span></summary>";
    if (charts) {
      html += BarChartSvg(PeriodBars(sheet), "Hours of " + sheet.number + " " + sheet.name,
                          columns.limit);
    }
    AppendSheetTable(html, head, sheet, columns);
    html += "</details>";
  }
  html += "</section>";
}

// The whole Timesheets page: the form and the chart of everyone (`top`), then the sheets, built
// in one string reserved for them all, so that no megabyte is copied twice.
std::string SheetsDocument(const Viewer& viewer, const std::string& top,
                           const std::vector<Sheet>& sheets, const SheetColumns& columns) {
  std::string page = DocumentHead("Timesheets", viewer, Section::kTimesheets);
  // Made ahead of its place so that its size can be counted in the reservation.
  const std::string tail = DocumentTail();
  std::size_t lines = 0;
  for (const Sheet& sheet : sheets) lines += sheet.lines.size();
  // For 10,000 sheets of 5 lines this reserves 2,000,000 bytes for the summaries and 6,000,000 for
  // the lines, besides the table heads. Charts are not counted; they appear only when the sheets
  // are few.
  page.reserve(page.size() + top.size() +
               sheets.size() * (SheetHead(columns).size() + kBytesPerSheet) +
               lines * kBytesPerLine + tail.size());
  page += top;
  AppendSheets(page, sheets, columns);
  page += tail;
  return page;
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
  // Repeats the form's fields, so that the CSV link carries the same choice as the page.
  const std::string query =
      "from=" + UrlEncode(choice.from) + "&to=" + UrlEncode(choice.to) + FilterQuery(choice.filter);
  std::string body = "<h1>Timesheets</h1>" + NoticeBox(notice) +
                     "<form class=\"inline card\" method=\"get\" action=\"/timesheets\">" +
                     TextInput("From (MM-DD)", "from", choice.from, " required size=\"6\"") +
                     TextInput("To (MM-DD)", "to", choice.to, " required size=\"6\"") +
                     FilterInputs(choice.filter, zones) + "<button type=\"submit\">Show</button>";
  if (data) body += CsvLink(query);
  body += "</form>";
  // The form and any notice still appear, so that the choice can be corrected and sent again.
  if (!data) return Document("Timesheets", viewer, Section::kTimesheets, body);

  std::vector<Bar> bars;
  for (std::size_t i = 0; i < data->days.size(); ++i) {
    // The two vectors run in parallel: the total at index i belongs to the day at index i.
    bars.push_back({DayText(data->days[i]), data->day_totals[i]});
  }
  body += AllChart(bars, choice.from, choice.to, Filtered(choice.filter));
  for (const std::string& defect : data->defects) {
    body += "<div class=\"error\">" + Escape(defect) + "</div>";
  }
  // Indexed by the day number itself, hence one element more than there are days; element 0 is not
  // used by any line. The days in the data must lie within 1 to kDays, since they are not checked
  // here.
  std::array<std::string, kDays + 1> day_texts;
  for (const int day : data->days) day_texts[day] = Escape(DayText(day));
  std::array<std::string, kZoneCount + 1> zone_texts;
  for (int z = 0; z <= kZoneCount; ++z) zone_texts[z] = Escape(ZoneLabel(z, zones));
  std::vector<Sheet> sheets;
  sheets.reserve(data->sheets.size());
  for (const EmployeeTimesheet& e : data->sheets) {
    // An employee without rows gets no sheet and is not counted in the heading.
    if (e.rows.empty()) continue;
    // The total comes from the data and is not added up from the lines; overtime stays 0, as its
    // column is off here.
    Sheet sheet{e.number, e.first + " " + e.last, e.total, 0, {}};
    sheet.lines.reserve(e.rows.size());
    for (const TimesheetRow& row : e.rows) {
      if (row.day < 1 || row.day > kDays) continue;
      // Any zone out of range shares the label of zone 0, so the row's hours still show.
      const int zone = row.zone >= 1 && row.zone <= kZoneCount ? row.zone : 0;
      // The pointers lead into the two arrays, not into the sheet, so they survive the move into
      // sheets.
      sheet.lines.push_back({&day_texts[row.day], &zone_texts[zone], row.hundredths, 0});
    }
    sheets.push_back(std::move(sheet));
  }
  return SheetsDocument(viewer, body, sheets, {"Date", true, false, std::nullopt});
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
    // Drops the year and its dash from a YYYY-MM-DD text: "2031-05-17" becomes "05-17".
    bars.push_back({DateText(date).substr(5), hundredths});
  }
  body += AllChart(bars, choice.from, choice.to, Filtered(choice.filter));
  for (const std::string& fault : data->faults) {
    body += "<div class=\"error\">" + Escape(fault) + "</div>";
  }
  for (const std::string& period : data->approved_periods) {
    body += "<div class=\"notice approved\">Approved: " + Escape(period) + ".</div>";
  }
  std::vector<std::string> periods;  // each row's, escaped, in row order
  periods.reserve(data->rows.size());
  // Filled completely before any line points into it; a later push_back could move the strings and
  // leave those pointers dangling.
  for (const HoursRow& r : data->rows) periods.push_back(Escape(r.period));
  std::vector<Sheet> sheets;
  for (std::size_t i = 0; i < data->rows.size(); ++i) {
    const HoursRow& r = data->rows[i];
    // A new sheet begins whenever the number changes, so the rows must come grouped by employee; a
    // number returning later would get a second sheet. An employee missing from the names gets an
    // empty name.
    if (sheets.empty() || sheets.back().number != r.number) {
      const auto name = data->names.find(r.number);
      sheets.push_back({r.number, name == data->names.end() ? "" : name->second, 0, 0, {}});
    }
    Sheet& sheet = sheets.back();
    sheet.total += r.hundredths;
    sheet.overtime += r.overtime;
    // Once set it stays set: a single changed line marks the whole sheet, so the badge shows while
    // the days are folded.
    sheet.changed = sheet.changed || r.changed_after_approval;
    sheet.lines.push_back(
        {&periods[i], nullptr, r.hundredths, r.overtime, r.changed_after_approval});
  }
  const bool overtime = !choice.overtime.empty();
  std::optional<int> limit;
  // The columns follow the form's field alone, while the limit also needs a value in the data;
  // without one the charts get no limit.
  if (overtime && data->overtime_after) limit = data->overtime_after;
  return SheetsDocument(viewer, body, sheets,
                        {choice.weeks ? "Week" : "Date", false, overtime, limit});
}

}  // namespace ferrow::admin::web
