#include "ferrow/ops/compact.h"

#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/journal/journal.h"
#include "ferrow/ops/pin.h"

namespace ferrow::ops {

Outcome<CompactResult> Compact(const Context& context, bool force) {
  Operation op(context);
  return op.Run<CompactResult>([&] {
    CompactResult result;
    result.file = op.Data().EmployeePath();
    const auto done = admin::Retrying(result.file, [&] {
      return op.Employees().Compact(
          [&](std::size_t k, const Record& r) {
            if (r[rec::kStatus.offset] == 0 || force) return;
            admin::Fail(admin::FileMessage(
                result.file,
                "record " + std::to_string(k) + " (" + admin::FullName(r) +
                    ") is removed but clocked in (since " +
                    admin::ClockHHMM(r[rec::kTimeinHour.offset], r[rec::kTimeinHundredths.offset]) +
                    "); its open shift would be lost. compact --force drops it anyway"));
          },
          [&](const std::vector<std::size_t>& kept) {
            op.Journal().Announce({}, CompactEvent{kept});
          });
    });
    result.dropped = done.dropped;
    result.kept = done.kept;
    op.Journal().ChangeDone();  // the compact is done; its PINs are changes of their own
    // A removed employee's PIN goes with the record, so that the number given again starts
    // without one.
    result.pins_dropped = DropPinsOfNobody(op);
    return result;
  });
}

}  // namespace ferrow::ops
