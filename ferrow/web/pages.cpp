#include "ferrow/web/pages.h"

#include <array>
#include <cstdio>

#include "ferrow/data/dates.h"
#include "ferrow/journal/journal_log.h"
#include "ferrow/web/assets.h"
#include "ferrow/web/bar_chart.h"
#include "ferrow/web/html.h"
#include "ferrow/web/page_parts.h"

namespace ferrow::admin::web {

std::string LoginPage(const std::string& message, const std::string& name) {
  std::string body = "<div class=\"login card\"><h1>Sign in</h1>";
  if (!message.empty()) body += "<div class=\"error\" role=\"alert\">" + Escape(message) + "</div>";
  body +=
      "<form class=\"fix\" method=\"post\" action=\"/login\">" +
      TextInput("Name", "name", name, " autocomplete=\"username\" required autofocus") +
      "<label>Password<input type=\"password\" name=\"password\" autocomplete=\"current-password\" "
      "required></label><button type=\"submit\">Sign in</button></form></div>";
  return Document("Sign in", std::nullopt, Section::kNone, body);
}

std::string NowRows(const std::vector<EmployeeRow>& in, const ZoneNames& zones) {
  if (in.empty()) return "<tr><td colspan=\"4\" class=\"muted\">Nobody is clocked in.</td></tr>";
  std::string html;
  for (const EmployeeRow& e : in) {
    html += std::string("<tr") + (e.forgotten ? " class=\"forgotten\"" : "") + " data-number=\"" +
            Escape(e.number) + "\">" + Cell("Number", EmployeeLink(e, e.number)) +
            Cell("Name", EmployeeLink(e, e.FullName()) + (e.forgotten ? kForgottenBadge : "")) +
            Cell("Since", InSince(e)) + Cell("Zone", Escape(ZoneLabel(e.zone, zones))) + "</tr>";
  }
  return html;
}

std::string NowPage(const Viewer& viewer, const std::vector<EmployeeRow>& in,
                    const ZoneNames& zones, const std::string& now_text) {
  const std::string body =
      "<h1>Who is clocked in</h1><p class=\"muted\">Updated <span id=\"now-updated\">" +
      Escape(now_text) + "</span>, every " + std::to_string(kNowRefreshSeconds) +
      " seconds. A clock-in open for more than 12 hours is marked: a forgotten clock-out.</p>"
      "<table><thead><tr><th>Number</th><th>Name</th><th>Since</th>"
      "<th>Zone</th></tr></thead><tbody id=\"now-rows\" data-refresh-seconds=\"" +
      std::to_string(kNowRefreshSeconds) + "\">" + NowRows(in, zones) + "</tbody></table>";
  return Document("Now", viewer, Section::kNow, body, "<script src=\"/static/now.js\"></script>");
}

std::string TimesheetPage(const Viewer& viewer, const TimesheetChoice& choice,
                          const std::optional<TimesheetData>& data, const ZoneNames& zones,
                          const std::optional<Notice>& notice) {
  const std::string query = "from=" + UrlEncode(choice.from) + "&to=" + UrlEncode(choice.to);
  std::string body = "<h1>Timesheets</h1>" + NoticeBox(notice) +
                     "<form class=\"inline card\" method=\"get\" action=\"/timesheets\">" +
                     TextInput("From (MM-DD)", "from", choice.from, " required size=\"6\"") +
                     TextInput("To (MM-DD)", "to", choice.to, " required size=\"6\"") +
                     "<button type=\"submit\">Show</button>";
  if (data) body += "<a href=\"/timesheets.csv?" + Escape(query) + "\" download>Download CSV</a>";
  body += "</form>";
  if (!data) return Document("Timesheets", viewer, Section::kTimesheets, body);

  std::vector<Bar> bars;
  int total = 0;
  for (std::size_t i = 0; i < data->days.size(); ++i) {
    bars.push_back({DayText(data->days[i]), data->day_totals[i]});
    total += data->day_totals[i];
  }
  body += "<div class=\"card\"><h2>Hours per day, all employees: " + HoursText(total) + "</h2>" +
          BarChartSvg(bars, "Hours per day from " + choice.from + " to " + choice.to) + "</div>";
  for (const std::string& defect : data->defects) {
    body += "<div class=\"error\">" + Escape(defect) + "</div>";
  }
  body +=
      "<table id=\"timesheet\"><thead><tr><th>Number</th><th>Name</th>"
      "<th>Date</th><th>Zone</th><th class=\"num\">Hours</th></tr></thead><tbody>";
  for (const EmployeeTimesheet& sheet : data->sheets) {
    const std::string who =
        Cell("Number", Escape(sheet.number)) + Cell("Name", Escape(sheet.first + " " + sheet.last));
    for (const TimesheetRow& row : sheet.rows) {
      body += "<tr>" + who + Cell("Date", DayText(row.day)) +
              Cell("Zone", Escape(ZoneLabel(row.zone, zones))) +
              Cell("Hours", HoursText(row.hundredths), true) + "</tr>";
    }
    body += "<tr class=\"total\">" + who + Cell("Date", "Total") + "<td></td>" +
            Cell("Hours", HoursText(sheet.total), true) + "</tr>";
  }
  body += "</tbody></table>";
  return Document("Timesheets", viewer, Section::kTimesheets, body);
}

namespace {

std::string JournalForm(const JournalChoice& choice, bool with_csv) {
  const std::string query = "from=" + UrlEncode(choice.from) + "&to=" + UrlEncode(choice.to) +
                            "&by=" + (choice.weeks ? "week" : "day") +
                            "&overtime=" + UrlEncode(choice.overtime);
  std::string html =
      "<form class=\"inline card\" method=\"get\" action=\"/timesheets\">" +
      TextInput("From (YYYY-MM-DD)", "from", choice.from, " required size=\"10\"") +
      TextInput("To (YYYY-MM-DD)", "to", choice.to, " required size=\"10\"") +
      "<label>By<select name=\"by\"><option value=\"day\"" + (choice.weeks ? "" : " selected") +
      ">day</option><option value=\"week\"" + (choice.weeks ? " selected" : "") +
      ">ISO week</option></select></label>" +
      TextInput("Overtime after (hours a week)", "overtime", choice.overtime, " size=\"5\"") +
      "<button type=\"submit\">Show</button>";
  if (with_csv)
    html += "<a href=\"/timesheets.csv?" + Escape(query) + "\" download>Download CSV</a>";
  return html + "</form>";
}

}  // namespace

std::string JournalTimesheetPage(const Viewer& viewer, const JournalChoice& choice,
                                 const std::optional<JournalTimesheet>& data,
                                 const std::optional<Notice>& notice) {
  std::string body =
      "<h1>Timesheets</h1>" + NoticeBox(notice) + JournalForm(choice, data.has_value());
  if (!data) return Document("Timesheets", viewer, Section::kTimesheets, body);
  std::vector<Bar> bars;
  int total = 0;
  for (const auto& [date, hundredths] : data->day_totals) {
    bars.push_back({DateText(date).substr(5), hundredths});
    total += hundredths;
  }
  body += "<div class=\"card\"><h2>Hours per day, all employees: " + HoursText(total) + "</h2>" +
          BarChartSvg(bars, "Hours per day from " + choice.from + " to " + choice.to) + "</div>";
  for (const std::string& fault : data->faults) {
    body += "<div class=\"error\">" + Escape(fault) + "</div>";
  }
  const bool overtime = !choice.overtime.empty();
  body += std::string(
              "<table id=\"timesheet\"><thead><tr><th>Number</th>"
              "<th>Name</th><th>") +
          (choice.weeks ? "Week" : "Date") + "</th><th class=\"num\">Hours</th>" +
          (overtime ? "<th class=\"num\">Regular</th><th class=\"num\">Overtime</th>" : "") +
          "</tr></thead><tbody>";
  const auto row = [&](const std::string& number, const std::string& period, int hours, int over,
                       bool is_total) {
    const auto name = data->names.find(number);
    body += std::string("<tr") + (is_total ? " class=\"total\"" : "") + ">" +
            Cell("Number", Escape(number)) +
            Cell("Name", Escape(name == data->names.end() ? "" : name->second)) +
            Cell(choice.weeks ? "Week" : "Date", Escape(period)) +
            Cell("Hours", HoursText(hours), true) +
            (overtime ? Cell("Regular", HoursText(hours - over), true) +
                            Cell("Overtime", HoursText(over), true)
                      : "") +
            "</tr>";
  };
  int hours = 0, over = 0;
  for (std::size_t i = 0; i < data->rows.size(); ++i) {
    const HoursRow& r = data->rows[i];
    row(r.number, r.period, r.hundredths, r.overtime, false);
    hours += r.hundredths;
    over += r.overtime;
    if (i + 1 == data->rows.size() || data->rows[i + 1].number != r.number) {
      row(r.number, "Total", hours, over, true);
      hours = over = 0;
    }
  }
  if (data->rows.empty()) {
    body += "<tr><td colspan=\"4\" class=\"muted\">No shifts filed in these days.</td></tr>";
  }
  body += "</tbody></table>";
  return Document("Timesheets", viewer, Section::kTimesheets, body);
}

namespace {

// A column heading that orders the list by it, keeping the search.
std::string OrderHeading(const char* label, const char* key, EmployeeOrder order,
                         const EmployeesChoice& choice) {
  const bool current = choice.order == order;
  return std::string("<th") + (current ? " aria-sort=\"ascending\"" : "") +
         "><a href=\"/employees?sort=" + key + "&amp;q=" + Escape(UrlEncode(choice.search)) +
         "\">" + label + "</a></th>";
}

std::string EmployeeStatus(const EmployeeRow& e, const ZoneNames& zones) {
  if (!e.clocked_in) return "Out";
  return "In since " + Escape(InSince(e)) + ", " + Escape(ZoneName(e.zone, zones)) +
         (e.forgotten ? kForgottenBadge : "");
}

}  // namespace

std::string EmployeesPage(const Viewer& viewer, const std::vector<EmployeeRow>& employees,
                          const ZoneNames& zones, const EmployeesChoice& choice,
                          const std::optional<Notice>& notice) {
  std::string body =
      "<h1>Employees</h1>" + NoticeBox(notice) +
      "<form class=\"inline card\" role=\"search\" method=\"get\" action=\"/employees\">"
      "<label>Number or name<input type=\"search\" name=\"q\" value=\"" +
      Escape(choice.search) +
      "\"></label><label>Order by<select name=\"sort\"><option value=\"number\"" +
      (choice.order == EmployeeOrder::kNumber ? " selected" : "") +
      ">number</option><option value=\"name\"" +
      (choice.order == EmployeeOrder::kName ? " selected" : "") +
      ">name</option></select></label><button type=\"submit\">Show</button></form><table "
      "id=\"employees\"><thead><tr>" +
      OrderHeading("Number", "number", EmployeeOrder::kNumber, choice) +
      OrderHeading("Name", "name", EmployeeOrder::kName, choice) +
      "<th>Zones</th><th>Status</th></tr></thead><tbody>";
  if (employees.empty()) {
    body += std::string("<tr><td colspan=\"4\" class=\"muted\">") +
            (choice.search.empty() ? "No employees yet." : "Nobody matches the search.") +
            "</td></tr>";
  }
  for (const EmployeeRow& e : employees) {
    body += std::string("<tr") + (e.forgotten ? " class=\"forgotten\"" : "") + " data-number=\"" +
            Escape(e.number) + "\">" + Cell("Number", EmployeeLink(e, e.number)) +
            Cell("Name", EmployeeLink(e, e.FullName())) +
            Cell("Zones", Escape(PermittedZones(e, zones))) +
            Cell("Status", EmployeeStatus(e, zones)) + "</tr>";
  }
  body += "</tbody></table><div class=\"grid2\"><div class=\"card\"><h2>Add an employee</h2>" +
          FixForm(viewer, "/employees/add",
                  TextInput("Number", "number", "", " required maxlength=\"5\"") +
                      TextInput("First name", "first", "", " required maxlength=\"20\"") +
                      TextInput("Last name", "last", "", " required maxlength=\"20\"") +
                      ZoneChoices({}, zones) + ReasonInput(),
                  "Add") +
          "</div><div class=\"card\"><h2>Rename a zone</h2>";
  std::string zone_select = "<label>Zone<select name=\"zone\">";
  for (int z = 1; z <= kZoneCount; ++z) {
    zone_select +=
        "<option value=\"" + std::to_string(z) + "\">" + Escape(ZoneLabel(z, zones)) + "</option>";
  }
  zone_select += "</select></label>";
  body += FixForm(viewer, "/zones/rename",
                  zone_select + TextInput("New name", "name", "", " required maxlength=\"20\"") +
                      ReasonInput(),
                  "Rename") +
          "</div></div>";
  return Document("Employees", viewer, Section::kEmployees, body);
}

std::string CheckPage(const Viewer& viewer, const std::vector<CheckSection>& sections) {
  std::string body = "<h1>Check</h1>";
  for (const CheckSection& section : sections) {
    body += "<h2>" + Escape(section.title) + "</h2><div class=\"" +
            (section.clean ? "notice" : "error") + "\">" +
            (section.clean ? "No problems found." : "Problems found:") +
            "</div><pre class=\"wrap\">" + Escape(section.text) + "</pre>";
  }
  return Document("Check", viewer, Section::kCheck, body);
}

std::string MessagePage(const std::optional<Viewer>& viewer, const std::string& title,
                        const std::string& text) {
  return Document(title, viewer, Section::kNone,
                  "<h1>" + Escape(title) + "</h1><div class=\"error\">" + Escape(text) + "</div>");
}

}  // namespace ferrow::admin::web
