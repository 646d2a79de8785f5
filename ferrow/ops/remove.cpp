/*
 * Marks one employee's record as removed inside a single operation. The typed number is converted
 * first, a compact that was stopped is finished before the store looks for the record, and the
 * store then calls back twice: once to let a clocked-in employee stop the removal, once to
 * announce it in the journal.
 */
#include "ferrow/ops/remove.h"

#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/ops/journal_members.h"

namespace ferrow::ops {

Outcome<RemoveResult> Remove(const Context& context, const RemoveArgs& args) {
  Operation op(context);
  return op.Run<RemoveResult>([&] {
    const std::string number = admin::ToEmployeeNumber(args.number);
    op.FinishStoppedCompact();
    const auto removed = admin::Retrying(op.Data().EmployeePath(), [&] {
      return op.Employees().Remove(
          Matching(number),
          [&](const Record& r) {
            // Any status byte other than 0 counts as clocked in. Fail throws, so without force
            // nothing is announced or reported as removed.
            if (r[rec::kStatus.offset] != 0 && !args.force) {
              admin::Fail(
                  Who(number) + " is clocked in (since " +
                  admin::ClockHHMM(r[rec::kTimeinHour.offset], r[rec::kTimeinHundredths.offset]) +
                  "); clock-out or clear the open clock-in first, or remove --force");
            }
          },
          [&](std::size_t k, const Record& r) {
            op.Journal().Announce(Subject(k, r), RemoveEvent{Named(r)});
          });
    });
    if (!removed) FailNobody(op.Data().EmployeePath(), number);
    RemoveResult result;
    result.number = number;
    result.removed = EmployeeOf(removed->k, removed->record);
    return result;
  });
}

}  // namespace ferrow::ops
