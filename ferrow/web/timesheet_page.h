// The Timesheets page: the range and the filters (an employee search that matches number and
// name, a zone), all in the address so that a link can be sent; the hours per day of everyone
// shown, then each employee's total with the days folded under it and, for a few employees,
// a chart of their own (with the weekly overtime limit as a line when one is set).
#pragma once

#include <optional>
#include <string>

#include "ferrow/web/console_data.h"
#include "ferrow/web/pages.h"

namespace ferrow::admin::web {

// Who the timesheet is for, as the form gives it.
struct SheetFilterChoice {
  std::string search;  // number or name; empty for everyone
  std::string zone;    // "1".."10"; empty for every zone
};

struct TimesheetChoice {
  std::string from;  // MM-DD, as shown in the form
  std::string to;
  SheetFilterChoice filter;
};
std::string TimesheetPage(const Viewer& viewer, const TimesheetChoice& choice,
                          const std::optional<TimesheetData>& data, const ZoneNames& zones,
                          const std::optional<Notice>& notice);

// The form of the timesheet by full dates, with the journal on.
struct JournalChoice {
  std::string from;  // YYYY-MM-DD
  std::string to;
  bool weeks = false;
  std::string overtime;  // hours a week, as typed; empty for none
  SheetFilterChoice filter;
};
std::string JournalTimesheetPage(const Viewer& viewer, const JournalChoice& choice,
                                 const std::optional<JournalTimesheet>& data,
                                 const ZoneNames& zones, const std::optional<Notice>& notice);

// Employees shown with a chart of their own at most; a longer list has the totals alone.
inline constexpr std::size_t kChartedEmployees = 25;

}  // namespace ferrow::admin::web
