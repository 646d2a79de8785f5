/*
 * Turns an ExceptionsView into the page's HTML, one table row for each exception in the order the
 * view holds them. ExceptionsPage draws the rows and calls Settle for the last cell, which picks
 * the forms or the link by the kind of exception. The kind is tested in both KindText and Settle,
 * and the two must agree. Nothing is stored or changed here; the forms post to paths of their own.
 */
#include "ferrow/web/exceptions_page.h"

#include <cstdio>

#include "ferrow/data/dates.h"
#include "ferrow/web/html.h"
#include "ferrow/web/page_parts.h"

namespace ferrow::admin::web {
namespace {

// The value is escaped because it comes from the data and a quote in it would end the attribute
// early. The name is not, so pass a literal.
std::string Hidden(const char* name, const std::string& value) {
  return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" + Escape(value) +
         "\">";
}

std::string ClockInText(const ops::ExceptionRow& row) {
  const std::string time = ClockHHMM(row.clock_in.hour, row.clock_in.hundredths);
  // A clock-in whose date was lost still shows its time, as in "date unknown, 07:30". The caller
  // escapes the whole text.
  return row.clock_in_date ? *row.clock_in_date + " " + time : "date unknown, " + time;
}

std::string OpenFor(const ops::ExceptionRow& row) {
  if (!row.hours_open) return "";
  char hours[32];
  std::snprintf(hours, sizeof hours, "%.1f hours", *row.hours_open);
  return hours;
}

// Any kind other than a missed clock-out reads as open too long, and Settle treats it so too. A
// third kind would need a branch in both.
std::string KindText(const ops::ExceptionRow& row) {
  return row.kind == ops::kMissedClockOutKind ? "No clock-out" : "Open too long";
}

// A missed clock-out is settled by filing its shift: the clock-in as the station found it.
std::string FileForm(const Viewer& viewer, const ExceptionsView& view,
                     const ops::ExceptionRow& row) {
  // The exception's id goes out as "resolves", which ties the new shift to the exception it
  // settles; DismissForm sends the same id as "id". The work day here has its year, so view.today
  // must be YYYY-MM-DD, unlike the MM-DD of the employee's page. The out time starts empty because
  // it is the one thing the station never learned.
  return "<details class=\"row-fix\"><summary>File the shift<span class=\"hidden\"> of " +
         Escape(row.number) + "</span></summary>" +
         FixForm(viewer, "/exceptions/file",
                 Hidden("resolves", row.id) + Hidden("number", row.number) +
                     TextInput("Work day (YYYY-MM-DD)", "date",
                               row.clock_in_date.value_or(view.today), " required") +
                     TimeInput("In (HH:MM)", "in",
                               ClockHHMM(row.clock_in.hour, row.clock_in.hundredths)) +
                     TimeInput("Out (HH:MM)", "out", "") +
                     ZoneSelect("Zone", view.zones, row.zone) + AfterApprovalInput() +
                     ReasonInput(),
                 "File the shift") +
         "</details>";
}

// Files no shift, so it needs no times, zone or after-approval tick, just the id and a reason.
std::string DismissForm(const Viewer& viewer, const ops::ExceptionRow& row) {
  return "<details class=\"row-fix\"><summary>Dismiss<span class=\"hidden\"> the exception of " +
         Escape(row.number) + "</span></summary>" +
         FixForm(viewer, "/exceptions/dismiss", Hidden("id", row.id) + ReasonInput(),
                 "Dismiss, filing nothing", true) +
         "</details>";
}

std::string Settle(const Viewer& viewer, const ExceptionsView& view, const ops::ExceptionRow& row) {
  if (row.kind == ops::kMissedClockOutKind) {
    return FileForm(viewer, view, row) + DismissForm(viewer, row);
  }
  // Still clocked in: its clock-out is filed on the employee's page.
  return "<a href=\"/employee?number=" + UrlEncode(row.number) + "\">File its clock-out</a>" +
         DismissForm(viewer, row);
}

}  // namespace

std::string ExceptionsPage(const Viewer& viewer, const ExceptionsView& view,
                           const std::optional<Notice>& notice) {
  std::string body = "<h1>Exceptions</h1>" + NoticeBox(notice);
  // Returns before the table, so that a missing journal is not mistaken for a journal in which
  // nothing needs settling.
  if (!view.journal_on) {
    body +=
        "<p class=\"muted\">No journal in this data directory, so no exceptions "
        "(ferrow-admin journal start begins one).</p>";
    return Document("Exceptions", viewer, Section::kNow, body);
  }
  body +=
      "<p class=\"muted\">A clock-out the station found forgotten, or a clock-in open longer "
      "than the longest shift. File the shift, or dismiss it with a reason.</p>"
      "<table id=\"exceptions\"><thead><tr><th>Employee</th><th>What</th><th>Clocked in</th>"
      "<th>Zone</th><th>Station</th><th>Open</th><th>Settle</th></tr></thead><tbody>";
  if (view.rows.empty()) {
    body += "<tr><td colspan=\"7\" class=\"muted\">Nothing needs a supervisor.</td></tr>";
  }
  for (const ops::ExceptionRow& row : view.rows) {
    // Cell receives finished markup, so each text is escaped on its way in. In the link, UrlEncode
    // serves the address and Escape the words shown.
    body += "<tr data-id=\"" + Escape(row.id) + "\" data-number=\"" + Escape(row.number) + "\">" +
            Cell("Employee", "<a href=\"/employee?number=" + UrlEncode(row.number) + "\">" +
                                 Escape(row.number + " " + row.name) + "</a>") +
            Cell("What", KindText(row)) + Cell("Clocked in", Escape(ClockInText(row))) +
            Cell("Zone", Escape(ZoneName(row.zone, view.zones))) +
            Cell("Station", Escape(row.station)) + Cell("Open", Escape(OpenFor(row))) +
            Cell("Settle", Settle(viewer, view, row)) + "</tr>";
  }
  body += "</tbody></table>";
  return Document("Exceptions", viewer, Section::kNow, body);
}

}  // namespace ferrow::admin::web
