/*
 * Appends a new employee's record within one Operation. The arguments are converted and the record
 * built first, then RefuseTaken turns down a number in use, and Append compares the number with
 * the stored ones again. The AddEvent is announced from within Append, where the record's index is
 * known.
 */
#include "ferrow/ops/add.h"

#include "ferrow/data/employee_fields.h"
#include "ferrow/ops/employee_input.h"
#include "ferrow/ops/journal_members.h"
#include "ferrow/ops/pin.h"

namespace ferrow::ops {

Outcome<AddResult> Add(const Context& context, const AddArgs& args) {
  Operation op(context);
  return op.Run<AddResult>([&] {
    const std::string number = ToNewNumber(args.number, "NUMBER");
    const std::string first = ToName(args.first, "--first", rec::kFirst.capacity);
    const std::string last = ToName(args.last, "--last", rec::kLast.capacity);
    const admin::ZoneSet zones = admin::ParseZones(args.zones);
    const Record record = admin::NewRecord(number, first, last, zones);
    op.RefuseTaken(number);
    DropPinOfNewNumber(op, number);
    op.FinishStoppedCompact();
    const auto& file = op.Data().EmployeePath();
    // Set by Append's second callback, as the index is not known before; EmployeeOf needs it once
    // the append is done.
    std::size_t added_at = 0;
    // Again under the whole-file lock, for a number given elsewhere meanwhile.
    admin::Retrying(file, [&] {
      return op.Employees().Append(
          record,
          [&](std::size_t k, std::span<const std::uint8_t> field) {
            if (admin::HoldsNumber(field, number)) FailTakenMeanwhile(file, number, k);
          },
          [&](std::size_t k) {
            added_at = k;
            op.Journal().Announce(Subject(k, record), AddEvent{Named(record)});
          });
    });
    AddResult result;
    result.number = number;
    result.added = EmployeeOf(added_at, record);
    return result;
  });
}

}  // namespace ferrow::ops
