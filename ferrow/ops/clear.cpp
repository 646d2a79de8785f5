#include "ferrow/ops/clear.h"

#include "ferrow/data/employee_fields.h"
#include "ferrow/journal/journal.h"

namespace ferrow::ops {

Outcome<ClearResult> Clear(const Context& context, const std::string& number_text) {
  Operation op(context);
  return op.Run<ClearResult>([&] {
    ClearResult result;
    result.number = admin::ToEmployeeNumber(number_text);
    op.Change(result.number, [&](std::size_t k, Record& r) {
      if (r[rec::kStatus.offset] == 0) {
        admin::Fail(Who(result.number) + " is not clocked in; nothing to clear");
      }
      result.in_hour = r[rec::kTimeinHour.offset];
      result.in_hundredths = r[rec::kTimeinHundredths.offset];
      result.zone = r[rec::kZone.offset];
      op.Journal().Announce(Subject(k, r),
                            ClearEvent{result.zone, {result.in_hour, result.in_hundredths}});
      ClearClockIn(r);
    });
    return result;
  });
}

}  // namespace ferrow::ops
