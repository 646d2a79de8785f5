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
    std::vector<Record> records;
    op.Employees().Scan(&op.Warned(), [&](std::size_t, const Record& r) { records.push_back(r); });
    const admin::AuditResult audit = admin::AuditJournal(dir, records);
    VerifyResult result;
    result.employee_file = op.Data().EmployeePath();
    result.differences = audit.differences;
    result.events = audit.events;
    result.files = audit.files;
    return result;
  });
}

}  // namespace ferrow::ops
