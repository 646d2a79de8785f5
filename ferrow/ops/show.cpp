/*
 * Finds one employee by number and reports either the employee alone or the employee with each
 * used punch pair and the hours they add up to. Both entry points work inside Operation::Run,
 * which gives back the Outcome. In Show the record is found first, and the employee's fields, the
 * open clock-in's date and the pairs are all taken from it.
 */
#include "ferrow/ops/show.h"

#include "ferrow/data/employee_fields.h"
#include "ferrow/ops/clock_in_date.h"
#include "ferrow/ops/zone_names.h"

namespace ferrow::ops {
namespace {

ShownPair ShownOf(const admin::Pair& pair) {
  ShownPair shown{pair.day,
                  pair.slot,
                  pair.InHour(),
                  pair.InHundredths(),
                  pair.OutHour(),
                  pair.OutHundredths(),
                  pair.zone,
                  0,
                  admin::PairDefect(pair)};
  // A damaged pair keeps worked at 0, so Show can list it and add it to the total without a check.
  if (shown.defect.empty()) {
    shown.worked = admin::WorkedHundredths(shown.in_hour, shown.in_hundredths, shown.out_hour,
                                           shown.out_hundredths);
  }
  return shown;
}

}  // namespace

Outcome<FoundEmployee> FindEmployee(const Context& context, const std::string& number) {
  Operation op(context);
  return op.Run<FoundEmployee>([&] {
    FoundEmployee result;
    const auto found = op.Employees().Find(nullptr, Matching(number), [](std::size_t) {});
    if (found) result.employee = EmployeeOf(found->k, found->record);
    return result;
  });
}

Outcome<ShowResult> Show(const Context& context, const std::string& number_text) {
  Operation op(context);
  return op.Run<ShowResult>([&] {
    const std::string number = admin::ToEmployeeNumber(number_text);
    const admin::FoundRecord found = op.Find(number);
    ShowResult result;
    result.zone_names = ReadZoneNames(op.Data(), &op.Warned());
    const Record& r = found.record;
    result.employee = EmployeeOf(found.k, r);
    if (const std::optional<OpenClockIn> in = OpenClockInOf(found.k, r)) {
      // The dates are worked out for a span of clock-ins, so this one goes in as a span of length
      // 1.
      result.employee.in_since = OpenClockInDates(op.Data().dir, std::span(&*in, 1)).front();
    }
    result.stored_number = admin::Utf8(admin::RecordNumber(r));
    for (int day = 1; day <= kDays; ++day) {
      for (int slot = 0; slot < kSlots; ++slot) {
        const auto pair = admin::UsedPair(r, slot, day);
        // A slot without a used pair is passed over rather than ending the day, as a later slot
        // may still hold one.
        if (!pair) continue;
        result.pairs.push_back(ShownOf(*pair));
        result.total += result.pairs.back().worked;
      }
    }
    return result;
  });
}

}  // namespace ferrow::ops
