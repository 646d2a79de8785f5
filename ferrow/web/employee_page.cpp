/*
 * Turns an EmployeeView that is already filled in into one HTML string; nothing here reads a file
 * or keeps state between calls. EmployeePage is the way in: it joins the strings its helpers
 * return and hands them to Document with the title and the section. The helpers take what they
 * show from the view alone, so the one order that matters is the order on the page. Names and
 * other free text pass through Escape before they join the markup, and each fix is a set of inputs
 * wrapped by FixForm with the path it posts to.
 */
#include "ferrow/web/employee_page.h"

#include "ferrow/data/dates.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/journal/journal_log.h"
#include "ferrow/web/html.h"
#include "ferrow/web/page_parts.h"

namespace ferrow::admin::web {
namespace {

// Cuts the year and its dash off the date text, so 2031-03-09 reads 03-09. This is for display;
// ShiftFields sends the whole date, so a shift keeps its year when it is posted.
std::string MonthDay(const Date& date) { return DateText(date).substr(5); }

// The zone a new shift starts with: the first the employee may clock in to.
int FirstZone(const EmployeeRow& e) {
  // Zones are numbered from 1 but stored from index 0, hence the z - 1. An employee permitted
  // zones 2 and 3 gets 2; one with no zone gets 0, which is no zone's number.
  for (int z = 1; z <= kZoneCount; ++z) {
    if (e.zones[z - 1]) return z;
  }
  return 0;
}

// The forgotten badge sits inside the clocked-in branch, so an employee who is out never shows it.
// The badge is joined outside Escape because it is markup itself; escaped, its tags would show as
// text.
std::string Status(const EmployeeView& view) {
  const EmployeeRow& e = view.employee;
  std::string html = "<div class=\"card status\" id=\"status\"><p class=\"state\">";
  if (e.clocked_in) {
    html += "In since <strong>" + Escape(InSince(e)) + "</strong>, " +
            Escape(ZoneName(e.zone, view.zones)) + (e.forgotten ? kForgottenBadge : "");
  } else {
    html += "Out";
  }
  html += "</p><dl class=\"figures\"><div><dt>This week (from " + Escape(view.shifts.week_from) +
          ")</dt><dd id=\"hours-week\">" + HoursText(view.shifts.week) +
          " hours</dd></div><div><dt>This month (from " + Escape(view.shifts.month_from) +
          ")</dt><dd id=\"hours-month\">" + HoursText(view.shifts.month) +
          " hours</dd></div><div><dt>Zones</dt><dd>" + Escape(PermittedZones(e, view.zones)) +
          "</dd></div></dl></div>";
  return html;
}

// The fields that name one filed shift: the employee, its work day and its slot.
std::string ShiftFields(const EmployeeRow& e, const RecentShift& shift) {
  // The slot tells apart two shifts filed on the same work day, so both the Change and the Delete
  // form must send it with the date.
  return NumberField(e) + "<input type=\"hidden\" name=\"date\" value=\"" + DateText(shift.date) +
         "\"><input type=\"hidden\" name=\"slot\" value=\"" + std::to_string(shift.pair.slot) +
         "\">";
}

// The two forms of one row. Change starts with the times and the zone as filed, so a supervisor
// alters just what is wrong; Delete sends the key, the approval tick and the reason. The last
// argument, true, marks the forms that take something away: Clear and Remove pass it too, while
// Change, Add and Save leave it at its default.
std::string ShiftActions(const Viewer& viewer, const EmployeeView& view, const RecentShift& shift) {
  const ops::ShownPair& pair = shift.pair;
  const std::string what = MonthDay(shift.date) + " " + ClockHHMM(pair.in_hour, pair.in_hundredths);
  return "<details class=\"row-fix\"><summary>Change<span class=\"hidden\"> the shift of " +
         Escape(what) + "</span></summary>" +
         FixForm(
             viewer, "/employee/shift/change",
             ShiftFields(view.employee, shift) +
                 TimeInput("In (HH:MM)", "in", ClockHHMM(pair.in_hour, pair.in_hundredths)) +
                 TimeInput("Out (HH:MM)", "out", ClockHHMM(pair.out_hour, pair.out_hundredths)) +
                 ZoneSelect("Zone", view.zones, pair.zone) + AfterApprovalInput() + ReasonInput(),
             "Change the shift") +
         "</details><details class=\"row-fix\"><summary>Delete<span class=\"hidden\"> the shift "
         "of " +
         Escape(what) + "</span></summary>" +
         FixForm(viewer, "/employee/shift/delete",
                 ShiftFields(view.employee, shift) + AfterApprovalInput() + ReasonInput(),
                 "Delete the shift", true) +
         "</details>";
}

std::string Shifts(const Viewer& viewer, const EmployeeView& view) {
  std::string html =
      "<h2>Shifts of the last " + std::to_string(kRecentDays) +
      " days</h2><table id=\"shifts\"><thead><tr><th>Date</th><th>In</th><th>Out</th>"
      "<th>Zone</th><th class=\"num\">Hours</th><th>Correct</th></tr></thead><tbody>";
  // The table is drawn even when it is empty, and the colspan must equal the number of headings
  // above, here 6. A new column means changing the heading, this number and the row below
  // together.
  if (view.shifts.rows.empty()) {
    html += "<tr><td colspan=\"6\" class=\"muted\">No shifts filed in these days.</td></tr>";
  }
  for (const RecentShift& shift : view.shifts.rows) {
    const ops::ShownPair& pair = shift.pair;
    // A damaged shift shows its defect in place of its hours, and the last argument of that Cell
    // is then false, since the cell holds words and not a figure. The row still gets its Change
    // and Delete, so a damaged shift can be corrected from here.
    html += "<tr data-date=\"" + DateText(shift.date) + "\" data-slot=\"" +
            std::to_string(pair.slot) + "\">" + Cell("Date", MonthDay(shift.date)) +
            Cell("In", ClockHHMM(pair.in_hour, pair.in_hundredths)) +
            Cell("Out", ClockHHMM(pair.out_hour, pair.out_hundredths)) +
            Cell("Zone", Escape(ZoneName(pair.zone, view.zones))) +
            Cell("Hours",
                 pair.defect.empty() ? HoursText(pair.worked) : "damaged: " + Escape(pair.defect),
                 pair.defect.empty()) +
            Cell("Correct", ShiftActions(viewer, view, shift)) + "</tr>";
  }
  html += "</tbody></table>";
  // The count covers shifts that are not in the rows above; with none, the line is left out.
  if (view.shifts.older > 0) {
    html += "<p class=\"muted\">" + std::to_string(view.shifts.older) +
            " earlier shifts are in the timesheets.</p>";
  }
  return html;
}

// The day starts as today and the zone as the first permitted one, though the list is built from
// all the zone names in the view. Both times start empty, because there is no punch to take them
// from.
std::string AddShift(const Viewer& viewer, const EmployeeView& view) {
  return "<div class=\"card\" id=\"add-shift\"><h2>Add a shift</h2><p class=\"muted\">For a "
         "day both punches were forgotten. An out time before the in time runs past "
         "midnight.</p>" +
         FixForm(viewer, "/employee/shift/add",
                 NumberField(view.employee) +
                     TextInput("Work day (MM-DD)", "date", view.today, " required") +
                     TimeInput("In (HH:MM)", "in", "") + TimeInput("Out (HH:MM)", "out", "") +
                     ZoneSelect("Zone", view.zones, FirstZone(view.employee)) +
                     AfterApprovalInput() + ReasonInput(),
                 "Add the shift") +
         "</div>";
}

std::string History(const EmployeeView& view) {
  // No journal and an empty journal are different answers: the first returns here with neither
  // heading nor table, the second draws the table with one muted row. This test must also stay
  // ahead of the uses of view.history below, which dereference the optional.
  if (!view.history) {
    return "<p class=\"muted\">No journal in this data directory, so no history "
           "(ferrow-admin journal start begins one).</p>";
  }
  std::string html =
      "<h2>History</h2><table id=\"history\"><thead><tr><th>When</th><th>By</th><th>Event</th>"
      "<th>What</th></tr></thead><tbody>";
  if (view.history->empty()) {
    html += "<tr><td colspan=\"4\" class=\"muted\">Nothing journaled yet.</td></tr>";
  }
  // Walks the events backwards, so the last one in the vector becomes the top row.
  for (auto it = view.history->rbegin(); it != view.history->rend(); ++it) {
    html += "<tr>" + Cell("When", Escape(EventTimeText(it->at))) + Cell("By", Escape(it->by)) +
            Cell("Event", Escape(it->event)) + Cell("What", Escape(it->what)) + "</tr>";
  }
  return html + "</tbody></table>";
}

// Gives two cards to an employee who is clocked in and an empty string otherwise, which
// EmployeePage can join without a test of its own. The first files the shift with an out time; the
// second drops the clock-in and files nothing.
std::string ClockOutFixes(const Viewer& viewer, const EmployeeView& view) {
  const EmployeeRow& e = view.employee;
  if (!e.clocked_in) return "";
  std::string zone_input;
  // The zone is asked for only when the clock-in holds none that is valid, that is, one outside 1
  // to kZoneCount. A clock-in with zone 0 gets the list with 0 as its starting value; one with
  // zone 1 gets no list, so the form sends no zone for it.
  if (e.zone < 1 || e.zone > kZoneCount)
    zone_input = ZoneSelect("Zone of the shift", view.zones, 0);
  return "<div class=\"card\" id=\"clock-out\"><h2>File a forgotten clock-out</h2><p "
         "class=\"muted\">Clocked in since " +
         Escape(InSince(e)) + ", " + Escape(ZoneName(e.zone, view.zones)) + ".</p>" +
         FixForm(viewer, "/employee/clock-out",
                 NumberField(e) + TimeInput("Time (HH:MM)", "at", "") +
                     TextInput("Date (MM-DD)", "date", view.clock_out_date, " required") +
                     zone_input + AfterApprovalInput() + ReasonInput(),
                 "File the clock-out") +
         "</div><div class=\"card\"><h2>Clear the open clock-in</h2><p class=\"muted\">Nothing "
         "is filed.</p>" +
         FixForm(viewer, "/employee/clear", NumberField(e) + AfterApprovalInput() + ReasonInput(),
                 "Clear", true) +
         "</div>";
}

// NumberField names the record by its present number and new_number carries the one typed, so the
// two must stay separate fields for a number to be changed. Neither form has the after-approval
// tick that the shift and clock-out forms carry, as these two act on the employee's record and not
// on filed hours.
std::string RecordFixes(const Viewer& viewer, const EmployeeView& view) {
  const EmployeeRow& e = view.employee;
  return "<div class=\"card\"><h2>Edit</h2>" +
         FixForm(viewer, "/employee/edit",
                 NumberField(e) +
                     TextInput("Number", "new_number", e.number, " required maxlength=\"5\"") +
                     TextInput("First name", "first", e.first, " required maxlength=\"20\"") +
                     TextInput("Last name", "last", e.last, " required maxlength=\"20\"") +
                     ZoneChoices(e.zones, view.zones) + ReasonInput(),
                 "Save") +
         "</div><div class=\"card\"><h2>Remove</h2><p class=\"muted\">The station no longer "
         "knows the number; the hours stay in the timesheets until compact.</p>" +
         FixForm(viewer, "/employee/remove",
                 NumberField(e) +
                     "<label><span><input type=\"checkbox\" name=\"force\" value=\"1\"> even "
                     "while clocked in</span></label>" +
                     ReasonInput(),
                 "Remove", true) +
         "</div>";
}

}  // namespace

std::string EmployeePage(const Viewer& viewer, const EmployeeView& view,
                         const std::optional<Notice>& notice) {
  const EmployeeRow& e = view.employee;
  // The fixes first, folded unless a clock-out is to be filed or a fix was refused, so that on a
  // phone the status and the shifts are in sight and a fix is one tap away.
  const bool unfold = e.forgotten || (notice && notice->error);
  // The summary promises a clock-out under the same test, clocked_in, by which ClockOutFixes draws
  // its cards; change both together. A notice that is not an error leaves the fixes folded, so
  // after a fix that went through the page opens on the status.
  const std::string body =
      "<h1>" + Escape(e.FullName()) + " <span class=\"muted\">" + Escape(e.number) +
      "</span></h1>" + NoticeBox(notice) + "<details class=\"fixes\" id=\"fixes\"" +
      (unfold ? " open" : "") + "><summary>Fix: " + (e.clocked_in ? "file a clock-out, " : "") +
      "add a shift, edit, remove</summary><div class=\"grid2\">" + ClockOutFixes(viewer, view) +
      AddShift(viewer, view) + RecordFixes(viewer, view) + "</div></details>" + Status(view) +
      Shifts(viewer, view) + History(view);
  return Document(e.FullName(), viewer, Section::kEmployees, body);
}

}  // namespace ferrow::admin::web
