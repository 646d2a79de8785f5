#include "ferrow/ops/shift_delete.h"

#include <algorithm>

#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/ops/period.h"

namespace ferrow::ops {

Outcome<ShiftResult> ShiftDelete(const Context& context, const ShiftDeleteArgs& args) {
  Operation op(context);
  return op.Run<ShiftResult>([&] {
    const ShiftTarget target =
        ParseShiftTarget(args.number, args.date, args.slot, op.ClockUsed().Now());
    ShiftResult result = ResultAbout(target);
    RefuseInApprovedPeriod(op.Data().dir, target.date.date, args.after_approval, context.reason);
    // The slot freed first, then its times cleared: a crash between leaves it free, the old
    // times counted by nothing, so never a used slot with a pair that is neither.
    op.Change(
        result.number,
        [&](std::size_t k, Record& r) {
          const ShiftPair old_pair = UsedShift(r, target);
          result.old_pair = old_pair;
          op.Journal().Announce(Subject(k, r), ShiftDeleteEvent{ShiftDayOf(result), old_pair});
          r[PairZoneOffset(result.slot, result.day)] = 0;
          std::fill_n(
              r.begin() + static_cast<std::ptrdiff_t>(PunchPairOffset(result.slot, result.day)),
              kPunchPairSize, std::uint8_t{0});
        },
        admin::WriteOrder::kZonesFirst);
    return result;
  });
}

}  // namespace ferrow::ops
