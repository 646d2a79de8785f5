/*
 * Composes page fragments as strings. Document puts a body between DocumentHead, which opens the
 * main element, and DocumentTail, which closes it, so a caller using the two directly must use
 * both. Zones are numbered from 1 to kZoneCount while names and permissions are indexed from 0,
 * hence the z - 1. Labels and values are escaped here, but Cell's html, FixForm's inner and
 * TextInput's extra are inserted as given and must already be valid HTML.
 */
#include "ferrow/web/page_parts.h"

#include <array>
#include <cstdio>

#include "ferrow/data/dates.h"
#include "ferrow/web/html.h"

namespace ferrow::admin::web {
namespace {

struct NavItem {
  Section section;
  const char* path;
  const char* label;
};

// The links appear in this order. Section::kNone has no entry, so a page with that section marks
// no link as current.
constexpr std::array<NavItem, 5> kNav{{
    {Section::kNow, "/now", "Now"},
    {Section::kTimesheets, "/timesheets", "Timesheets"},
    {Section::kPeriods, "/periods", "Pay periods"},
    {Section::kEmployees, "/employees", "Employees"},
    {Section::kCheck, "/check", "Check"},
}};

std::string Header(const std::optional<Viewer>& viewer, Section current) {
  std::string html = "<header><span class=\"brand\">ferrow</span>";
  // The sign-out form needs the session's token, so without a viewer the header ends after the
  // brand.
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

}  // namespace

std::string DocumentHead(const std::string& title, const std::optional<Viewer>& viewer,
                         Section current) {
  return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         Escape(title) +
         " · ferrow</title><link rel=\"stylesheet\" href=\"/static/style.css\"></head><body>" +
         Header(viewer, current) + "<main>";
}

std::string DocumentTail(const std::string& scripts) {
  return "</main>" + scripts + "</body></html>";
}

std::string Document(const std::string& title, const std::optional<Viewer>& viewer, Section current,
                     const std::string& body, const std::string& scripts) {
  std::string page = DocumentHead(title, viewer, current);
  const std::string tail = DocumentTail(scripts);
  // Grows to the final size once, so that neither append below has to reallocate and copy the page
  // again.
  page.reserve(page.size() + body.size() + tail.size());
  page += body;
  page += tail;
  return page;
}

std::string NoticeBox(const std::optional<Notice>& notice) {
  // An empty text draws no box, even when error is set.
  if (!notice || notice->text.empty()) return "";
  return std::string("<div class=\"") + (notice->error ? "error" : "notice") +
         "\" role=\"status\">" + Escape(notice->text) + "</div>";
}

std::string ZoneLabel(int zone, const ZoneNames& zones) {
  // A zone outside the range, such as 0, gives its bare number instead of reading outside the
  // array. The result is plain text, so callers escape it before it enters a page.
  if (zone < 1 || zone > kZoneCount) return std::to_string(zone);
  const std::string& name = zones[zone - 1];
  return name.empty() ? std::to_string(zone) : std::to_string(zone) + " " + name;
}

std::string Cell(std::string_view column, const std::string& html, bool number) {
  return std::string("<td data-label=\"") + Escape(column) + "\"" +
         (number ? " class=\"num\"" : "") + ">" + html + "</td>";
}

std::string ZoneName(int zone, const ZoneNames& zones) {
  // The range is tested first because && stops there: for zone 0 the name at index -1 is never
  // read. Like ZoneLabel, this returns unescaped text.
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

std::string InSince(const EmployeeRow& e) {
  std::string time = ClockHHMM(e.in_hour, e.in_hundredths);
  if (!e.in_since) return time;
  // Five characters and the terminator fit a two-digit month and day; snprintf cuts off whatever
  // would not fit.
  char date[8];
  std::snprintf(date, sizeof date, "%02d-%02d", e.in_since->month, e.in_since->day);
  return std::string(date) + " " + time;
}

// Cuts by position: characters 0 to 9 are the date and 11 to 15 the hour and minute, so seconds
// and offset are dropped without converting the time. A text shorter than 16 characters, or
// without a T at index 10, comes back unchanged, so the result still has to be escaped.
std::string EventTimeText(const std::string& at) {
  constexpr std::size_t kDateAndMinute = 16;
  if (at.size() < kDateAndMinute || at[10] != 'T') return at;
  return at.substr(0, 10) + " " + at.substr(11, 5);
}

std::string EmployeeLink(const EmployeeRow& e, const std::string& text) {
  // UrlEncode leaves only letters, digits, -._~ and %, none of them special in HTML, so the number
  // needs no Escape as well.
  return "<a href=\"/employee?number=" + UrlEncode(e.number) + "\">" + Escape(text) + "</a>";
}

std::string ZoneChoices(const ZoneSet& chosen, const ZoneNames& zones) {
  std::string html = "<fieldset><legend>Permitted zones</legend>";
  // The boxes share the name "zone": a browser sends one value for each ticked box and nothing for
  // the others, so the values are read together with HttpRequest::Params, not Param.
  for (int z = 1; z <= kZoneCount; ++z) {
    html += "<label><input type=\"checkbox\" name=\"zone\" value=\"" + std::to_string(z) + "\"" +
            (chosen[z - 1] ? " checked" : "") + ">" + Escape(ZoneLabel(z, zones)) + "</label>";
  }
  return html + "</fieldset>";
}

std::string TextInput(const std::string& label, const std::string& name, const std::string& value,
                      const std::string& extra) {
  // Both name and extra go in unescaped. A non-empty extra must begin with a space, because it
  // follows the closing quote of the value.
  return "<label>" + Escape(label) + "<input type=\"text\" name=\"" + name + "\" value=\"" +
         Escape(value) + "\"" + extra + "></label>";
}

std::string ZoneSelect(const std::string& label, const ZoneNames& zones, int selected) {
  std::string html = "<label>" + Escape(label) + "<select name=\"zone\">";
  // With `selected` 0 no option is marked, and a browser then shows and sends the first zone.
  for (int z = 1; z <= kZoneCount; ++z) {
    html += "<option value=\"" + std::to_string(z) + "\"" + (z == selected ? " selected" : "") +
            ">" + Escape(ZoneLabel(z, zones)) + "</option>";
  }
  return html + "</select></label>";
}

std::string TimeInput(const std::string& label, const std::string& name, const std::string& value) {
  return TextInput(label, name, value,
                   " required inputmode=\"numeric\" placeholder=\"17:30\" size=\"5\"");
}

std::string ReasonInput() {
  return TextInput("Reason", "reason", "", " required maxlength=\"500\"");
}

std::string AfterApprovalInput() {
  // A browser sends after_approval=1 only when the box is ticked; otherwise the parameter is
  // missing altogether.
  return "<label><span><input type=\"checkbox\" name=\"after_approval\" value=\"1\"> after "
         "approval: the day is in an approved pay period</span></label>";
}

std::string FixForm(const Viewer& viewer, const std::string& action, const std::string& inner,
                    const std::string& button, bool danger) {
  return "<form class=\"fix\" method=\"post\" action=\"" + action + "\">" + CsrfField(viewer.csrf) +
         inner + "<button type=\"submit\"" + (danger ? " class=\"danger\"" : "") + ">" +
         Escape(button) + "</button></form>";
}

std::string NumberField(const EmployeeRow& e) {
  return "<input type=\"hidden\" name=\"number\" value=\"" + Escape(e.number) + "\">";
}

}  // namespace ferrow::admin::web
