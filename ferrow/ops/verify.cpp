#include "ferrow/ops/verify.h"

#include <chrono>
#include <utility>

#include "ferrow/journal/journal.h"
#include "ferrow/journal/journal_audit.h"
#include "ferrow/ops/period.h"

namespace ferrow::ops {

Outcome<VerifyResult> Verify(const Context& context, double max_shift_hours) {
  Operation op(context);
  return op.Run<VerifyResult>([&] {
    const int longest = LongestShiftHundredths(max_shift_hours);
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
    // An approved pay period's shifts changed behind the journal's back.
    const ClockReading now = op.ClockUsed().Now();
    const admin::Date today{std::chrono::year{now.year},
                            std::chrono::month{static_cast<unsigned>(now.month)},
                            std::chrono::day{static_cast<unsigned>(now.day)}};
    // The records are held only where a period was approved: its digests are of the whole file.
    if (!admin::ReadPayPeriods(dir).empty()) {
      std::vector<Record> records;
      op.Employees().Scan(&op.Warned(),
                          [&](std::size_t, const Record& r) { records.push_back(r); });
      for (std::string& d : ApprovalDifferences(dir, records, today)) {
        result.differences.push_back(std::move(d));
      }
    }
    for (const admin::Finding& f : ShiftLengthFindings(op, longest, true)) {
      result.differences.push_back(admin::FindingText(f));
    }
    result.events = audit.events;
    result.files = audit.files;
    return result;
  });
}

}  // namespace ferrow::ops
