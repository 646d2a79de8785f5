// The console's pages as HTML, rendered by the server from what console_data reads. Every text
// from a file or a request goes through Escape; every form that changes something carries the
// session's CSRF token.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ferrow/data/timesheet.h"
#include "ferrow/web/console_data.h"

namespace ferrow::admin::web {

enum class Section { kNow, kTimesheets, kPeriods, kEmployees, kCheck, kNone };

// Who is looking, for the header: the supervisor and the session's CSRF token (sign-out form).
struct Viewer {
  std::string supervisor;
  std::string csrf;
};

// A line above a page's content: the result of a fix, or why it was refused.
struct Notice {
  bool error = false;
  std::string text;
};

std::string LoginPage(const std::string& message, const std::string& name);

// `open_exceptions`: how many exceptions need a supervisor (nullopt without a journal).
std::string NowPage(const Viewer& viewer, const std::vector<EmployeeRow>& in,
                    const ZoneNames& zones, const std::string& now_text,
                    std::optional<std::size_t> open_exceptions);
// The rows of the Now table alone, for its refresh.
std::string NowRows(const std::vector<EmployeeRow>& in, const ZoneNames& zones);

// The list's search and order, as the address holds them.
struct EmployeesChoice {
  std::string search;
  EmployeeOrder order = EmployeeOrder::kNumber;
};
// `employees` are the ones found, in the order chosen.
std::string EmployeesPage(const Viewer& viewer, const std::vector<EmployeeRow>& employees,
                          const ZoneNames& zones, const EmployeesChoice& choice,
                          const std::optional<Notice>& notice);

// What one command (`check`, `verify`) printed, and whether it found nothing.
struct CheckSection {
  std::string title;
  std::string text;
  bool clean = false;
};
std::string CheckPage(const Viewer& viewer, const std::vector<CheckSection>& sections);

// A page for a request that could not be answered, with its reason.
std::string MessagePage(const std::optional<Viewer>& viewer, const std::string& title,
                        const std::string& text);

}  // namespace ferrow::admin::web
