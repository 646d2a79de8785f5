/*
 * Renders the pay-period page: a form to approve a period and one to reopen it, above the table of
 * approved periods. Without a journal the page shows only the notice and an explanation, with no
 * forms. A period is identified by its two dates: ReopenForm joins them with PeriodChoice into an
 * option's value and ParsePeriodChoice splits such a value again, so the two must change together.
 * A reopened period stays in the table, marked, but is not offered for reopening.
 */
#include "ferrow/web/periods_page.h"

#include "ferrow/data/dates.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/web/html.h"
#include "ferrow/web/page_parts.h"

namespace ferrow::admin::web {
namespace {

// The sum is in hundredths, not hours: employees with 4000 and 3750 give 7750, which PeriodsTable
// passes to HoursText. Adding whole numbers keeps rounding errors out of the total, and a period
// without employees gives 0.
int PeriodHours(const PayPeriod& p) {
  int hundredths = 0;
  for (const ApprovedEmployee& e : p.approval.employees) hundredths += e.hundredths;
  return hundredths;
}

std::string Reopened(const PayPeriod& p) {
  if (!p.reopened_at) return "no";
  // EventTimeText returns a time it does not recognise unchanged, so the joined text is escaped as
  // a whole. The caller puts the result into its cell as finished HTML.
  return Escape(EventTimeText(*p.reopened_at) + " by " + p.reopened_by.value_or(""));
}

std::string PeriodsTable(const std::vector<PayPeriod>& periods) {
  std::string html =
      "<table id=\"periods\"><thead><tr><th>From</th><th>To</th><th>Approved</th><th>By</th>"
      "<th>Reason</th><th class=\"num\">Employees</th><th class=\"num\">Hours</th>"
      "<th>Reopened</th></tr></thead><tbody>";
  if (periods.empty()) {
    // The colspan matches the eight headings above, which the cells below follow in the same
    // order.
    html += "<tr><td colspan=\"8\" class=\"muted\">No pay period approved yet.</td></tr>";
  }
  for (const PayPeriod& p : periods) {
    html += std::string("<tr") + (p.reopened_at ? " class=\"reopened\"" : "") + " data-from=\"" +
            Escape(p.approval.from) + "\" data-to=\"" + Escape(p.approval.to) + "\">" +
            Cell("From", Escape(p.approval.from)) + Cell("To", Escape(p.approval.to)) +
            Cell("Approved", Escape(EventTimeText(p.approved_at))) +
            Cell("By", Escape(p.approved_by)) + Cell("Reason", Escape(p.reason.value_or(""))) +
            Cell("Employees", std::to_string(p.approval.employees.size()), true) +
            Cell("Hours", HoursText(PeriodHours(p)), true) + Cell("Reopened", Reopened(p)) +
            "</tr>";
  }
  return html + "</tbody></table>";
}

std::string ApproveForm(const Viewer& viewer, const PeriodsView& view) {
  return "<div class=\"card\" id=\"approve\"><h2>Approve a pay period</h2><p class=\"muted\">"
         "Each employee's hours in these days are kept with a digest of their shifts. A later "
         "fix of a shift in them asks for \"after approval\" and is marked on the "
         "timesheets.</p>" +
         FixForm(viewer, "/periods/approve",
                 TextInput("From (YYYY-MM-DD)", "from", view.from, " required size=\"10\"") +
                     TextInput("To (YYYY-MM-DD)", "to", view.to, " required size=\"10\"") +
                     ReasonInput(),
                 "Approve") +
         "</div>";
}

std::string ReopenForm(const Viewer& viewer, const std::vector<PayPeriod>& periods) {
  std::string options;
  for (const PayPeriod& p : periods) {
    // A period that is already reopened cannot be chosen again until it is approved anew.
    if (p.reopened_at) continue;
    options += "<option value=\"" + Escape(PeriodChoice(p.approval.from, p.approval.to)) + "\">" +
               Escape(p.approval.from + " to " + p.approval.to) + "</option>";
  }
  // When no period is approved, or each one is reopened already, the card is left out, since its
  // choice would have nothing in it.
  if (options.empty()) return "";
  return "<div class=\"card\" id=\"reopen\"><h2>Reopen a pay period</h2><p class=\"muted\">Its "
         "shifts can then be fixed without \"after approval\"; approve it again after.</p>" +
         FixForm(viewer, "/periods/reopen",
                 "<label>Pay period<select name=\"period\">" + options + "</select></label>" +
                     ReasonInput(),
                 "Reopen", true) +
         "</div>";
}

}  // namespace

std::string PeriodChoice(const std::string& from, const std::string& to) { return from + "/" + to; }

std::optional<std::pair<std::string, std::string>> ParsePeriodChoice(const std::string& choice) {
  // Splits at the first slash, which dates written YYYY-MM-DD do not contain:
  // "2026-01-01/2026-01-31" gives the two dates. The halves are not checked, so "/" gives two
  // empty strings; whoever uses them has to validate the dates.
  const auto slash = choice.find('/');
  if (slash == std::string::npos) return std::nullopt;
  return std::pair{choice.substr(0, slash), choice.substr(slash + 1)};
}

std::string PeriodsPage(const Viewer& viewer, const PeriodsView& view,
                        const std::optional<Notice>& notice) {
  std::string body = "<h1>Pay periods</h1>" + NoticeBox(notice);
  if (!view.journal) {
    body +=
        "<p class=\"muted\">No journal in this data directory: pay periods are approved in "
        "it (ferrow-admin journal start begins one).</p>";
    return Document("Pay periods", viewer, Section::kPeriods, body);
  }
  // ReopenForm may return an empty string, and the grid then holds the approval card alone.
  body += "<div class=\"grid2\">" + ApproveForm(viewer, view) + ReopenForm(viewer, view.periods) +
          "</div><h2>Approved pay periods</h2>" + PeriodsTable(view.periods);
  return Document("Pay periods", viewer, Section::kPeriods, body);
}

}  // namespace ferrow::admin::web
