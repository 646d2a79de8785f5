#include "ferrow/ops/clear.h"

#include "ferrow/data/employee_fields.h"
#include "ferrow/journal/journal.h"
#include "ferrow/ops/clock_in_date.h"
#include "ferrow/ops/period.h"

namespace ferrow::ops {
namespace {

// Refuses clearing a clock-in of a day in an approved pay period (see RefuseInApprovedPeriod).
// A clock-in the journal does not date (made before it began) is of no approved period's day
// that can be known.
void RefuseClockInOfApprovedDay(const std::filesystem::path& data_dir, std::size_t k,
                                const Record& r, bool after_approval,
                                const std::optional<std::string>& reason) {
  const std::optional<OpenClockIn> in = OpenClockInOf(k, r);
  if (!in) return;
  const std::optional<ClockReading> since = OpenClockInDates(data_dir, std::span(&*in, 1)).front();
  if (!since) return;
  const admin::Date work_date = admin::WorkDate(EventTime{*since, 0}, WorkDayOf(*since));
  RefuseInApprovedPeriod(data_dir, work_date, after_approval, reason);
}

}  // namespace

Outcome<ClearResult> Clear(const Context& context, const std::string& number_text,
                           bool after_approval) {
  Operation op(context);
  return op.Run<ClearResult>([&] {
    ClearResult result;
    result.number = admin::ToEmployeeNumber(number_text);
    op.Change(result.number, [&](std::size_t k, Record& r) {
      if (r[rec::kStatus.offset] == 0) {
        admin::Fail(Who(result.number) + " is not clocked in; nothing to clear");
      }
      RefuseClockInOfApprovedDay(op.Data().dir, k, r, after_approval, context.reason);
      result.in_hour = r[rec::kTimeinHour.offset];
      result.in_hundredths = r[rec::kTimeinHundredths.offset];
      result.zone = r[rec::kZone.offset];
      op.Journal().Announce(Subject(k, r),
                            ClearEvent{result.zone, {result.in_hour, result.in_hundredths}});
      ClearClockIn(r);
    });
    return result;
  });
}

}  // namespace ferrow::ops
