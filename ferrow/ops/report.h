// The timesheet report from the employee file, for a range of days given as MM-DD: the hours
// per employee, day and zone, and the punch pairs left out as damaged.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ferrow/data/timesheet.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct DayReportArgs {
  int from = 1;  // work days, 1..365; a `to` before `from` runs across the new year
  int to = 1;
};

// A pair the report left out: it cannot be a station's.
struct LeftOutPair {
  std::size_t record = 0;
  std::string number;         // UTF-8, as stored
  std::string listed_number;  // as the tables show it: "(removed)" for a removed employee
  int day = 0;
  int slot = 0;
  std::string defect;
};

struct DayReportResult : Reported {
  std::vector<int> days;  // in range order
  std::vector<admin::EmployeeTimesheet> sheets;
  std::vector<int> day_totals;  // hundredths of all employees per day, in the order of `days`
  std::vector<LeftOutPair> left_out;
  admin::ZoneNames zone_names;
};

Outcome<DayReportResult> DayReport(const Context& context, const DayReportArgs& args);

}  // namespace ferrow::ops
