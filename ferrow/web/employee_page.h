// The employee's page, made of parts: the status (in since when, where), the hours of this week
// and this month, the shifts as a table with a Change and a Delete on each row and an Add a
// shift form, the history as a table, and the fixes (folded first, for a phone).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ferrow/ops/history.h"
#include "ferrow/ops/show.h"
#include "ferrow/web/console_data.h"
#include "ferrow/web/pages.h"

namespace ferrow::admin::web {

struct EmployeeView {
  EmployeeRow employee;
  ZoneNames zones;
  RecentShifts shifts;
  std::optional<std::vector<ops::HistoryEvent>> history;  // nullopt without a journal
  std::string clock_out_date;  // MM-DD: the day the clock-out form starts with
  std::string today;           // MM-DD
};

std::string EmployeePage(const Viewer& viewer, const EmployeeView& view,
                         const std::optional<Notice>& notice);

}  // namespace ferrow::admin::web
