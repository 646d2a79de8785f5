/*
 * Replaces the pair in a used slot with one mixed from the new values and the stored ones. The
 * arguments are parsed first; the old pair is read inside op.Change, compared with the new one,
 * and announced beside it before the write.
 */
#include "ferrow/ops/shift_change.h"

#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/ops/period.h"

namespace ferrow::ops {

Outcome<ShiftResult> ShiftChange(const Context& context, const ShiftChangeArgs& args) {
  Operation op(context);
  return op.Run<ShiftResult>([&] {
    const ShiftTarget target =
        ParseShiftTarget(args.number, args.date, args.slot, op.ClockUsed().Now());
    // Left empty, a value means "keep what is stored", so it must stay distinct from 00:00, which
    // is a real time.
    std::optional<StoredClock> in, out;
    if (args.in) in = ParseShiftTime(*args.in, "--in");
    if (args.out) out = ParseShiftTime(*args.out, "--out");
    const std::optional<int> zone = ParseShiftZone(args.zone);
    if (!in && !out && !zone) admin::BadUsage("give what changes: --in, --out or --zone");
    ShiftResult result = ResultAbout(target);
    RefuseInApprovedPeriod(op.Data().dir, target.date.date, args.after_approval, context.reason);
    // Times and zone in one write, so that a crash leaves the old pair or the new one, never
    // the new times with the old zone; the slot stays used throughout.
    op.Change(
        result.number,
        [&](std::size_t k, Record& r) {
          const ShiftPair old_pair = UsedShift(r, target);
          // With 08:00 to 16:30 in zone 3 stored and only --out 17:00 given, this makes 08:00 to
          // 17:00 in zone 3.
          const ShiftPair new_pair{in.value_or(old_pair.in), out.value_or(old_pair.out),
                                   zone.value_or(old_pair.zone)};
          // Checked before the announcement, so a change that alters nothing leaves no event in
          // the journal.
          if (new_pair == old_pair) {
            admin::Fail(target.who + ": slot " + std::to_string(result.slot) + " of " +
                        result.date + " holds " + ShiftText(old_pair) +
                        " already; nothing to change");
          }
          // The whole new pair is measured, so a stored shift of over 16 hours needs force even
          // when only its zone changes.
          CheckShiftLength(target.who, new_pair, args.force);
          result.old_pair = old_pair;
          result.new_pair = new_pair;
          op.Journal().Announce(Subject(k, r),
                                ShiftChangeEvent{ShiftDayOf(result), old_pair, new_pair});
          WriteShift(r, result.slot, result.day, new_pair);
        },
        admin::WriteOrder::kOneWrite);
    return result;
  });
}

}  // namespace ferrow::ops
