/*
 * Files a new shift into a free slot of one work day. Everything that can be judged from the
 * arguments is parsed and refused before op.Change; the zone, the slot and the length are settled
 * inside it. The journal event is announced before the record's bytes are changed.
 */
#include "ferrow/ops/shift_add.h"

#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/ops/exceptions.h"
#include "ferrow/ops/period.h"

namespace ferrow::ops {

Outcome<ShiftResult> ShiftAdd(const Context& context, const ShiftAddArgs& args) {
  Operation op(context);
  return op.Run<ShiftResult>([&] {
    ShiftResult result;
    result.number = admin::ToEmployeeNumber(args.number);
    const ShiftDate date = ParseShiftDate(args.date, op.ClockUsed().Now());
    // The zone 0 only holds the place until NewPairZone has seen the record.
    ShiftPair pair{ParseShiftTime(args.in, "--in"), ParseShiftTime(args.out, "--out"), 0};
    const std::optional<int> zone = ParseShiftZone(args.zone);
    result.date = admin::DateText(date.date);
    result.day = date.day;
    result.resolves = args.resolves;
    const std::string who = Who(result.number);
    RefuseInApprovedPeriod(op.Data().dir, date.date, args.after_approval, context.reason);
    if (args.resolves) CheckResolves(op, *args.resolves, result.number);
    // The pair's bytes first, then its pair zone, which marks the slot used: a crash between
    // leaves the slot free.
    op.Change(result.number, [&](std::size_t k, Record& r) {
      pair.zone = NewPairZone(r, zone, who);
      CheckShiftLength(who, pair, args.force);
      const auto slot = FirstFreeSlot(r, date.day);
      if (!slot) {
        admin::Fail(who + ": all ten slots of " + result.date + " are used");
      }
      // The slot must be in the result before the event is built, because ShiftDayOf takes the
      // day, date and slot from there.
      result.slot = *slot;
      result.new_pair = pair;
      op.Journal().Announce(Subject(k, r), ShiftAddEvent{ShiftDayOf(result), pair, args.resolves});
      WriteShift(r, *slot, date.day, pair);
    });
    return result;
  });
}

}  // namespace ferrow::ops
