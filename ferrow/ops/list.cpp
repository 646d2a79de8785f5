/*
 * Lists the employees in one pass over the file, then looks up the dates of the open clock-ins in
 * a single call for all of them.
 */
#include "ferrow/ops/list.h"

#include "ferrow/ops/clock_in_date.h"
#include "ferrow/ops/zone_names.h"

namespace ferrow::ops {

Outcome<ListResult> List(const Context& context) {
  Operation op(context);
  return op.Run<ListResult>([&] {
    ListResult result;
    std::vector<OpenClockIn> open;
    std::vector<std::size_t> whose;  // the employee of each open clock-in
    op.Employees().Scan(&op.Warned(), [&](std::size_t k, const Record& r) {
      result.employees.push_back(EmployeeOf(k, r));
      if (const std::optional<OpenClockIn> in = OpenClockInOf(k, r)) {
        open.push_back(*in);
        // `whose` runs parallel to `open`: with the first and third employees clocked in it holds
        // 0 and 2, and dates[i] goes to employee whose[i].
        whose.push_back(result.employees.size() - 1);
      }
    });
    const auto dates = OpenClockInDates(op.Data().dir, open);
    for (std::size_t i = 0; i < dates.size(); ++i) result.employees[whose[i]].in_since = dates[i];
    if (!result.employees.empty()) result.zone_names = ReadZoneNames(op.Data(), &op.Warned());
    return result;
  });
}

}  // namespace ferrow::ops
