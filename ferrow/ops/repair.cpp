/*
 * Cuts the partial tail off the employee file and reports what was cut. The side file's name is
 * fixed from one clock reading before the store starts, so the journal event and the result name
 * the same file.
 */
#include "ferrow/ops/repair.h"

#include "ferrow/journal/journal.h"

namespace ferrow::ops {

Outcome<RepairResult> Repair(const Context& context) {
  Operation op(context);
  return op.Run<RepairResult>([&] {
    const ClockReading now = op.ClockUsed().Now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, ".tail-%04d%02d%02d-%02d%02d%02d", now.year, now.month,
                  now.day, now.hour, now.minute, now.second);
    RepairResult result;
    result.file = op.Data().EmployeePath();
    result.side = result.file;
    result.side += stamp;
    const RecordCount c = admin::Retrying(result.file, [&] {
      return op.Employees().Repair(result.side, [&](const RecordCount& found) {
        // The second value is the length of the whole records, which is where the tail starts.
        op.Journal().Announce({}, RepairEvent{found.tail_bytes, found.whole * kRecordSize,
                                              result.side.filename().string()});
      });
    });
    result.tail_bytes = c.tail_bytes;
    result.whole = c.whole;
    return result;
  });
}

}  // namespace ferrow::ops
