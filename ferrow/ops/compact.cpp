#include "ferrow/ops/compact.h"

#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/journal/journal.h"
#include "ferrow/journal/last_change.h"
#include "ferrow/journal/stopped_compact.h"
#include "ferrow/ops/pin.h"

namespace ferrow::ops {
namespace {

// A compact of this host stopped between its event and its rename left its event and its
// copy: the copy is dropped and the event's `failed` journaled, so that the journal holds the
// file as it stayed (every change since went into it). A copy without such an event is only
// dropped: no event announced it.
void AbandonStoppedCompact(Operation& op) {
  const std::filesystem::path file = op.Data().EmployeePath();
  const std::filesystem::path staged = file.string() + ".compact";
  std::error_code ec;
  if (!std::filesystem::exists(staged, ec)) return;
  // Under the whole-file lock, tried once: a compact under way holds it, its copy is not stale.
  const auto f = EmployeeFile::Open(file, EmployeeFile::Access::kReadWrite, ec);
  if (!f) return;
  const auto lock = f->LockFile(ec, LockWait::kTry);
  if (!lock) return;
  const auto last = LastCompactIn(op.Journal().File(), ec);
  if (last && !last->failed &&
      IsUnrenamedCopy(staged, file, std::get<CompactEvent>(last->event.body).kept)) {
    op.Journal().Abandon({}, last->event.seq);
  }
  std::filesystem::remove(staged, ec);
}

}  // namespace

Outcome<CompactResult> Compact(const Context& context, bool force) {
  Operation op(context);
  return op.Run<CompactResult>([&] {
    CompactResult result;
    result.file = op.Data().EmployeePath();
    op.FinishStoppedCompact();  // a copy it could not finish is dropped next
    AbandonStoppedCompact(op);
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
