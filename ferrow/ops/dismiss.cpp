/*
 * Settles one exception by announcing an event that names it, without changing an employee record.
 * The hours and the reason are checked first, so bad usage is refused before the journal is
 * scanned.
 */
#include "ferrow/ops/dismiss.h"

#include "ferrow/journal/journal.h"

namespace ferrow::ops {

Outcome<DismissResult> Dismiss(const Context& context, const DismissArgs& args) {
  Operation op(context);
  return op.Run<DismissResult>([&] {
    const int longest = LongestShiftHundredths(args.max_shift_hours);
    if (!context.reason || context.reason->find_first_not_of(' ') == std::string::npos) {
      admin::BadUsage("say why with --reason TEXT: a dismissal files nothing");
    }
    RequireJournal(op, "exceptions dismiss");
    DismissResult result;
    const admin::ShiftExceptions exceptions = admin::ScanShiftExceptions(op.Data().dir, longest);
    result.dismissed = FindException(op, exceptions, args.id, longest);
    EventSubject subject;
    // A missed clock-out may come without a number; the subject then stays unset instead of
    // carrying an empty one.
    if (!result.dismissed.number.empty()) subject.number = result.dismissed.number;
    op.Journal().Announce(subject, DismissEvent{result.dismissed.id});
    return result;
  });
}

}  // namespace ferrow::ops
