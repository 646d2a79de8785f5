// The employees of the file, in file order (removed ones too, marked), and the zone names.
#pragma once

#include <vector>

#include "ferrow/data/timesheet.h"
#include "ferrow/ops/employee.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct ListResult : Reported {
  std::vector<Employee> employees;
  // Read once the employee file has been, only when it holds someone.
  admin::ZoneNames zone_names;
};

Outcome<ListResult> List(const Context& context);

}  // namespace ferrow::ops
