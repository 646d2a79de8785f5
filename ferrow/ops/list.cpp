#include "ferrow/ops/list.h"

#include "ferrow/ops/zone_names.h"

namespace ferrow::ops {

Outcome<ListResult> List(const Context& context) {
  Operation op(context);
  return op.Run<ListResult>([&] {
    ListResult result;
    op.Employees().Scan(&op.Warned(), [&](std::size_t k, const Record& r) {
      result.employees.push_back(EmployeeOf(k, r));
    });
    if (!result.employees.empty()) result.zone_names = ReadZoneNames(op.Data(), &op.Warned());
    return result;
  });
}

}  // namespace ferrow::ops
