#include "ferrow/ops/verify.h"

#include "ferrow/journal/journal.h"
#include "ferrow/journal/journal_audit.h"

namespace ferrow::ops {

Outcome<VerifyResult> Verify(const Context& context) {
  Operation op(context);
  return op.Run<VerifyResult>([&] {
    const auto& dir = op.Data().dir;
    if (!JournalIsOn(dir)) {
      admin::Fail(admin::FileMessage(JournalDir(dir),
                                     "no journal here; ferrow-admin journal start begins one"));
    }
    // The file read as the audit goes, a record at a time.
    const admin::AuditResult audit =
        admin::AuditJournal(dir, [&](const std::function<void(std::size_t, const Record&)>& visit) {
          return op.Employees().Scan(&op.Warned(), visit).whole;
        });
    VerifyResult result;
    result.employee_file = op.Data().EmployeePath();
    result.differences = audit.differences;
    result.interrupted = audit.interrupted;
    result.events = audit.events;
    result.files = audit.files;
    return result;
  });
}

}  // namespace ferrow::ops
