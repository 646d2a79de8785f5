/*
 * Renders the console's pages from rows and choices that the caller passes in, keeping no state
 * between calls. Each page function builds a body and hands it to Document with the section to
 * mark in the navigation. NowRows is the exception: it returns bare table rows, which NowPage
 * embeds and which can also be sent alone. Forms that change data go through FixForm for the
 * session's token; the sign-in form has no session yet, and the employee search is a GET that
 * changes nothing.
 */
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

// The name comes back in its field, so that a refused sign-in need not be typed from the start,
// while the password field is always blank. The form is written out here because FixForm needs a
// Viewer, which exists only after sign-in.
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
  // The colspan is the number of columns in NowPage's table; a column added there needs a cell
  // below and a higher number here.
  if (in.empty()) return "<tr><td colspan=\"4\" class=\"muted\">Nobody is clocked in.</td></tr>";
  std::string html;
  for (const EmployeeRow& e : in) {
    // The badge is added after EmployeeLink returns: EmployeeLink escapes its text, so a badge
    // passed inside it would be shown as tags. Cell inserts its content as given, so the zone
    // label is escaped here.
    html += std::string("<tr") + (e.forgotten ? " class=\"forgotten\"" : "") + " data-number=\"" +
            Escape(e.number) + "\">" + Cell("Number", EmployeeLink(e, e.number)) +
            Cell("Name", EmployeeLink(e, e.FullName()) + (e.forgotten ? kForgottenBadge : "")) +
            Cell("Since", InSince(e)) + Cell("Zone", Escape(ZoneLabel(e.zone, zones))) + "</tr>";
  }
  return html;
}

std::string NowPage(const Viewer& viewer, const std::vector<EmployeeRow>& in,
                    const ZoneNames& zones, const std::string& now_text,
                    std::optional<std::size_t> open_exceptions) {
  std::string exceptions;
  // An unknown count leaves the line out, which differs from a count of 0: that one says that no
  // exceptions are open. A count of 1 reads "1 exception is open", 2 reads "2 exceptions are
  // open".
  if (open_exceptions) {
    const std::size_t n = *open_exceptions;
    exceptions = std::string("<p id=\"open-exceptions\" class=\"") + (n == 0 ? "notice" : "error") +
                 "\"><a href=\"/exceptions\">" +
                 (n == 0 ? std::string("No exceptions are open.")
                         : std::to_string(n) + (n == 1 ? " exception is" : " exceptions are") +
                               " open: a forgotten clock-out or a clock-in open too long.") +
                 "</a></p>";
  }
  // The sentence and the data-refresh-seconds attribute take their number from the same constant,
  // so the interval the page states and the one it carries in its markup agree. The ids must stay
  // unique in the page.
  const std::string body =
      "<h1>Who is clocked in</h1>" + exceptions +
      "<p class=\"muted\">Updated <span id=\"now-updated\">" + Escape(now_text) +
      "</span>, every " + std::to_string(kNowRefreshSeconds) +
      " seconds. A clock-in open for more than " + std::to_string(kForgottenAfterHours) +
      " hours is marked: a forgotten clock-out.</p>"
      "<table><thead><tr><th>Number</th><th>Name</th><th>Since</th>"
      "<th>Zone</th></tr></thead><tbody id=\"now-rows\" data-refresh-seconds=\"" +
      std::to_string(kNowRefreshSeconds) + "\">" + NowRows(in, zones) + "</tbody></table>";
  return Document("Now", viewer, Section::kNow, body, "<script src=\"/static/now.js\"></script>");
}

namespace {

// A column heading that orders the list by it, keeping the search.
std::string OrderHeading(const char* label, const char* key, EmployeeOrder order,
                         const EmployeesChoice& choice) {
  const bool current = choice.order == order;
  // The search is encoded for the URL first: "a&b" becomes a%26b, where a bare & would end the q
  // parameter and lose the b. The key must be one of the values the "sort" choice of the search
  // form sends, "number" or "name", since both lead to the same address.
  return std::string("<th") + (current ? " aria-sort=\"ascending\"" : "") +
         "><a href=\"/employees?sort=" + key + "&amp;q=" + Escape(UrlEncode(choice.search)) +
         "\">" + label + "</a></th>";
}

std::string EmployeeStatus(const EmployeeRow& e, const ZoneNames& zones) {
  // Someone who is out can still have an open exception, so that badge is added in both cases, but
  // the forgotten badge only while clocked in. The result is HTML with its texts already escaped,
  // and goes into Cell without another Escape.
  if (!e.clocked_in) return std::string("Out") + (e.exception ? kExceptionBadge : "");
  return "In since " + Escape(InSince(e)) + ", " + Escape(ZoneName(e.zone, zones)) +
         (e.forgotten ? kForgottenBadge : "") + (e.exception ? kExceptionBadge : "");
}

}  // namespace

std::string EmployeesPage(const Viewer& viewer, const std::vector<EmployeeRow>& employees,
                          const ZoneNames& zones, const EmployeesChoice& choice,
                          const std::optional<Notice>& notice) {
  // The form sends its fields in the address, so the search and order shown can be reloaded or
  // bookmarked. Both are filled in again from `choice`, which keeps the form in step with the list
  // below it.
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
    // An empty list has two meanings: without a search there are no employees at all, with one
    // there is merely no match.
    body += std::string("<tr><td colspan=\"4\" class=\"muted\">") +
            (choice.search.empty() ? "No employees yet." : "Nobody matches the search.") +
            "</td></tr>";
  }
  for (const EmployeeRow& e : employees) {
    // Cells differ in who escapes: EmployeeLink and EmployeeStatus return finished HTML, while
    // PermittedZones returns plain text and is escaped here. Escaping the first two again would
    // show their tags as text.
    body += std::string("<tr") + (e.forgotten ? " class=\"forgotten\"" : "") + " data-number=\"" +
            Escape(e.number) + "\">" + Cell("Number", EmployeeLink(e, e.number)) +
            Cell("Name", EmployeeLink(e, e.FullName())) +
            Cell("Zones", Escape(PermittedZones(e, zones))) +
            Cell("Status", EmployeeStatus(e, zones)) + "</tr>";
  }
  // The empty set passed to ZoneChoices leaves the boxes unticked, so a new employee gets no zone
  // unless one is chosen. The required and maxlength attributes are applied by the browser, before
  // the form is sent.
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
    // The option sends the zone's number, while its text shows the present name so that the zone
    // to rename can be recognised.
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
    // The caller's `clean` alone picks the box and its wording; the text is not examined. The
    // output stands in a pre element, which keeps its line breaks and alignment.
    body += "<h2>" + Escape(section.title) + "</h2><div class=\"" +
            (section.clean ? "notice" : "error") + "\">" +
            (section.clean ? "No problems found." : "Problems found:") +
            "</div><pre class=\"wrap\">" + Escape(section.text) + "</pre>";
  }
  return Document("Check", viewer, Section::kCheck, body);
}

std::string MessagePage(const std::optional<Viewer>& viewer, const std::string& title,
                        const std::string& text) {
  // Document escapes the title itself, so it is passed as it is; only the copy in the heading is
  // escaped here. The viewer is optional so that a request without a session can be answered too.
  return Document(title, viewer, Section::kNone,
                  "<h1>" + Escape(title) + "</h1><div class=\"error\">" + Escape(text) + "</div>");
}

}  // namespace ferrow::admin::web
