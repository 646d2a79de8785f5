#include "ferrow/ops/check.h"

#include "ferrow/data/offset_changes.h"
#include "ferrow/ops/exceptions.h"

namespace ferrow::ops {
namespace {

// The present as the checks see it: today's work day, the time now, and the offset changes of
// the local zone in the year each work day of the file falls in (a day after today: last year).
admin::CheckClock CheckClockOf(const Clock& clock) {
  const ClockReading now = clock.Now();
  admin::CheckClock c;
  c.today = WorkDayOf(now);
  c.now_value = now.hour * 100 + MinutesToHundredths(now.minute);
  c.offset_change = [year = now.year, today = c.today](int day) {
    return OffsetChangeAcross(day > today ? year - 1 : year, day);
  };
  return c;
}

}  // namespace

Outcome<CheckResult> Check(const Context& context, double max_shift_hours) {
  Operation op(context);
  return op.Run<CheckResult>([&] {
    const int longest = LongestShiftHundredths(max_shift_hours);
    CheckResult result;
    result.dir = op.Data().dir;
    result.findings = admin::CheckEmployeeFile(op.Employees(), CheckClockOf(op.ClockUsed()));
    const std::vector<admin::Finding> names = admin::CheckTcinit(op.Data().TcinitPath());
    const std::vector<admin::Finding> lengths = ShiftLengthFindings(op, longest, false);
    result.findings.insert(result.findings.end(), lengths.begin(), lengths.end());
    result.findings.insert(result.findings.end(), names.begin(), names.end());
    return result;
  });
}

}  // namespace ferrow::ops
