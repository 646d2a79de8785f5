// The pieces every page of the console is built of: the document with its header, the notice,
// table cells that name their column, zones and clock-ins as a supervisor reads them, and the
// inputs and forms of the fixes. Every text from a file or a request goes through Escape here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ferrow/web/console_data.h"
#include "ferrow/web/pages.h"

namespace ferrow::admin::web {

// The whole page: the header (navigation and sign-out when someone is signed in), the body in
// <main>, the scripts after it.
std::string Document(const std::string& title, const std::optional<Viewer>& viewer, Section current,
                     const std::string& body, const std::string& scripts = "");
// The document's parts before and after the body, for a page of megabytes that appends its body
// in place rather than copying it into the document.
std::string DocumentHead(const std::string& title, const std::optional<Viewer>& viewer,
                         Section current);
std::string DocumentTail(const std::string& scripts = "");

std::string NoticeBox(const std::optional<Notice>& notice);

// A table cell that names its column: below phone width each row is a card, the cells labelled.
std::string Cell(std::string_view column, const std::string& html, bool number = false);

// "1 Warehouse", or the number alone for a zone without a name.
std::string ZoneLabel(int zone, const ZoneNames& zones);
// "Warehouse", or "zone 1" for a zone without a name.
std::string ZoneName(int zone, const ZoneNames& zones);
// The zones the employee may clock in to, by name: "Warehouse, Shipping".
std::string PermittedZones(const EmployeeRow& e, const ZoneNames& zones);
// When the open clock-in began: "01-03 08:00" when the journal dates it, the time alone if not.
std::string InSince(const EmployeeRow& e);

inline constexpr const char* kForgottenBadge = "<span class=\"badge\">open over 16 hours</span>";
static_assert(kForgottenAfterHours == 16, "the badge names the hours");
inline constexpr const char* kExceptionBadge =
    "<a class=\"badge\" href=\"/exceptions\">open exception</a>";

// "2026-12-31 22:00" of an event's "2026-12-31T22:00:00+01:00": the writer's own clock.
std::string EventTimeText(const std::string& at);

std::string EmployeeLink(const EmployeeRow& e, const std::string& text);

// The ten zones as check boxes, `chosen` checked.
std::string ZoneChoices(const ZoneSet& chosen, const ZoneNames& zones);
// The ten zones as one choice named "zone", `selected` chosen (none for 0).
std::string ZoneSelect(const std::string& label, const ZoneNames& zones, int selected);

std::string TextInput(const std::string& label, const std::string& name, const std::string& value,
                      const std::string& extra = "");
// A time of day typed as HH:MM.
std::string TimeInput(const std::string& label, const std::string& name, const std::string& value);
std::string ReasonInput();
// The confirmation that a fix changes a day of an approved pay period (with the reason).
std::string AfterApprovalInput();
std::string NumberField(const EmployeeRow& e);

// A form that changes something: the session's CSRF token, the fields, the button.
std::string FixForm(const Viewer& viewer, const std::string& action, const std::string& inner,
                    const std::string& button, bool danger = false);

}  // namespace ferrow::admin::web
