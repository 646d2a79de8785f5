#include "ferrow/web/pages.h"

#include <array>
#include <cstdio>

#include "ferrow/data/dates.h"
#include "ferrow/journal/journal_log.h"
#include "ferrow/web/assets.h"
#include "ferrow/web/bar_chart.h"
#include "ferrow/web/html.h"

namespace ferrow::admin::web {
namespace {

struct NavItem {
  Section section;
  const char* path;
  const char* label;
};

constexpr std::array<NavItem, 4> kNav{{
    {Section::kNow, "/now", "Now"},
    {Section::kTimesheets, "/timesheets", "Timesheets"},
    {Section::kEmployees, "/employees", "Employees"},
    {Section::kCheck, "/check", "Check"},
}};

std::string Header(const std::optional<Viewer>& viewer, Section current) {
  std::string html = "<header><span class=\"brand\">ferrow</span>";
  if (!viewer) return html + "</header>";
  html += "<nav>";
  for (const NavItem& item : kNav) {
    html += std::string("<a href=\"") + item.path + "\"" +
            (item.section == current ? " class=\"current\" aria-current=\"page\"" : "") + ">" +
            item.label + "</a>";
  }
  html += "</nav><form method=\"post\" action=\"/logout\"><span class=\"who\">" +
          Escape(viewer->supervisor) + "</span>" + CsrfField(viewer->csrf) +
          "<button type=\"submit\">Sign out</button></form></header>";
  return html;
}

std::string Document(const std::string& title, const std::optional<Viewer>& viewer, Section current,
                     const std::string& body, const std::string& scripts = "") {
  return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         Escape(title) +
         " · ferrow</title><link rel=\"stylesheet\" href=\"/static/style.css\"></head><body>" +
         Header(viewer, current) + "<main>" + body + "</main>" + scripts + "</body></html>";
}

std::string NoticeBox(const std::optional<Notice>& notice) {
  if (!notice || notice->text.empty()) return "";
  return std::string("<div class=\"") + (notice->error ? "error" : "notice") +
         "\" role=\"status\">" + Escape(notice->text) + "</div>";
}

std::string ZoneLabel(int zone, const ZoneNames& zones) {
  if (zone < 1 || zone > kZoneCount) return std::to_string(zone);
  const std::string& name = zones[zone - 1];
  return name.empty() ? std::to_string(zone) : std::to_string(zone) + " " + name;
}

std::string FullName(const EmployeeRow& e) { return e.first + " " + e.last; }

// A table cell that names its column: below phone width each row is a card, the cells labelled.
std::string Cell(std::string_view column, const std::string& html, bool number = false) {
  return std::string("<td data-label=\"") + Escape(column) + "\"" +
         (number ? " class=\"num\"" : "") + ">" + html + "</td>";
}

// A zone as a supervisor knows it: its name, or its number when it has none.
std::string ZoneName(int zone, const ZoneNames& zones) {
  if (zone >= 1 && zone <= kZoneCount && !zones[zone - 1].empty()) return zones[zone - 1];
  return "zone " + std::to_string(zone);
}

std::string PermittedZones(const EmployeeRow& e, const ZoneNames& zones) {
  std::string names;
  for (int z = 1; z <= kZoneCount; ++z) {
    if (e.zones[z - 1]) names += (names.empty() ? "" : ", ") + ZoneName(z, zones);
  }
  return names.empty() ? "none" : names;
}

// When the open clock-in began: "01-03 08:00" when the journal dates it, the time alone when not.
std::string InSince(const EmployeeRow& e) {
  const std::string time = ClockHHMM(e.in_hour, e.in_hundredths);
  if (!e.in_since) return time;
  char date[8];
  std::snprintf(date, sizeof date, "%02d-%02d", e.in_since->month, e.in_since->day);
  return std::string(date) + " " + time;
}

constexpr const char* kForgottenBadge = "<span class=\"badge\">open over 12 hours</span>";

std::string EmployeeLink(const EmployeeRow& e, const std::string& text) {
  return "<a href=\"/employee?number=" + UrlEncode(e.number) + "\">" + Escape(text) + "</a>";
}

std::string ZoneChoices(const ZoneSet& chosen, const ZoneNames& zones) {
  std::string html = "<fieldset><legend>Permitted zones</legend>";
  for (int z = 1; z <= kZoneCount; ++z) {
    html += "<label><input type=\"checkbox\" name=\"zone\" value=\"" + std::to_string(z) + "\"" +
            (chosen[z - 1] ? " checked" : "") + ">" + Escape(ZoneLabel(z, zones)) + "</label>";
  }
  return html + "</fieldset>";
}

std::string TextInput(const std::string& label, const std::string& name, const std::string& value,
                      const std::string& extra = "") {
  return "<label>" + Escape(label) + "<input type=\"text\" name=\"" + name + "\" value=\"" +
         Escape(value) + "\"" + extra + "></label>";
}

std::string ReasonInput() {
  return TextInput("Reason", "reason", "", " required maxlength=\"500\"");
}

std::string FixForm(const Viewer& viewer, const std::string& action, const std::string& inner,
                    const std::string& button, bool danger = false) {
  return "<form class=\"fix\" method=\"post\" action=\"" + action + "\">" + CsrfField(viewer.csrf) +
         inner + "<button type=\"submit\"" + (danger ? " class=\"danger\"" : "") + ">" +
         Escape(button) + "</button></form>";
}

std::string NumberField(const EmployeeRow& e) {
  return "<input type=\"hidden\" name=\"number\" value=\"" + Escape(e.number) + "\">";
}

}  // namespace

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
            Cell("Name", EmployeeLink(e, FullName(e)) + (e.forgotten ? kForgottenBadge : "")) +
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
            Cell("Name", EmployeeLink(e, FullName(e))) +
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

std::string EmployeePage(const Viewer& viewer, const EmployeeRow& e, const EmployeeTexts& texts,
                         const ZoneNames& zones, const std::string& today,
                         const std::optional<Notice>& notice) {
  // The fixes first, folded unless a clock-out is to be filed or a fix was refused, so that on a
  // phone the status and the record are in sight and a fix is one tap away.
  const bool unfold = e.forgotten || (notice && notice->error);
  std::string body = "<h1>" + Escape(FullName(e)) + " <span class=\"muted\">" + Escape(e.number) +
                     "</span></h1>" + NoticeBox(notice) + "<details class=\"fixes\" id=\"fixes\"" +
                     (unfold ? " open" : "") +
                     "><summary>Fix: file a clock-out, edit, remove</summary><div class=\"grid2\">";
  if (e.clocked_in) {
    const bool zone_known = e.zone >= 1 && e.zone <= kZoneCount;
    std::string zone_input;
    if (!zone_known) {
      zone_input = "<label>Zone of the shift<select name=\"zone\">";
      for (int z = 1; z <= kZoneCount; ++z) {
        zone_input += "<option value=\"" + std::to_string(z) + "\">" + Escape(ZoneLabel(z, zones)) +
                      "</option>";
      }
      zone_input += "</select></label>";
    }
    body +=
        "<div class=\"card\" id=\"clock-out\"><h2>File a forgotten clock-out</h2><p "
        "class=\"muted\">"
        "Clocked in since " +
        ClockHHMM(e.in_hour, e.in_hundredths) + ", zone " + Escape(ZoneLabel(e.zone, zones)) +
        ".</p>" +
        FixForm(viewer, "/employee/clock-out",
                NumberField(e) +
                    TextInput("Time (HH:MM)", "at", "", " required placeholder=\"17:30\"") +
                    TextInput("Date (MM-DD)", "date", today, " required") + zone_input +
                    ReasonInput(),
                "File the clock-out") +
        "</div><div class=\"card\"><h2>Clear the open clock-in</h2><p class=\"muted\">Nothing "
        "is filed.</p>" +
        FixForm(viewer, "/employee/clear", NumberField(e) + ReasonInput(), "Clear", true) +
        "</div>";
  }
  body += "<div class=\"card\"><h2>Edit</h2>" +
          FixForm(viewer, "/employee/edit",
                  NumberField(e) +
                      TextInput("Number", "new_number", e.number, " required maxlength=\"5\"") +
                      TextInput("First name", "first", e.first, " required maxlength=\"20\"") +
                      TextInput("Last name", "last", e.last, " required maxlength=\"20\"") +
                      ZoneChoices(e.zones, zones) + ReasonInput(),
                  "Save") +
          "</div><div class=\"card\"><h2>Remove</h2><p class=\"muted\">The station no longer "
          "knows the number; the hours stay in the timesheets until compact.</p>" +
          FixForm(viewer, "/employee/remove",
                  NumberField(e) +
                      "<label><span><input type=\"checkbox\" name=\"force\" value=\"1\"> even "
                      "while clocked in</span></label>" +
                      ReasonInput(),
                  "Remove", true) +
          "</div></div></details><h2>Record</h2><pre id=\"record\">" + Escape(texts.show) +
          "</pre>";
  body += texts.history ? "<h2>History</h2><pre id=\"history\">" + Escape(*texts.history) + "</pre>"
                        : "<p class=\"muted\">No journal in this data directory, so no history "
                          "(ferrow-admin journal start begins one).</p>";
  return Document(FullName(e), viewer, Section::kEmployees, body);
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
