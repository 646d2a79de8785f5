/*
 * Translates one stored record into an Employee with UTF-8 texts; in_since stays unset, as this
 * reads nothing but the record.
 */
#include "ferrow/ops/employee.h"

namespace ferrow::ops {

Employee EmployeeOf(std::size_t k, const Record& r) {
  Employee e;
  e.record = k;
  e.number = admin::NumberText(r);
  e.first = admin::Utf8(DecodeText(r, rec::kFirst));
  e.last = admin::Utf8(DecodeText(r, rec::kLast));
  // Just the flag value 1 permits a zone, whereas any nonzero status below counts as clocked in.
  for (int z = 1; z <= kZoneCount; ++z) e.zones[z - 1] = r[rec::kFlag.offset + z - 1] == 1;
  e.zones_text = admin::ZonesText(r);
  e.removed = IsRemoved(r);
  e.clocked_in = r[rec::kStatus.offset] != 0;
  e.zone = r[rec::kZone.offset];
  e.in_hour = r[rec::kTimeinHour.offset];
  e.in_hundredths = r[rec::kTimeinHundredths.offset];
  return e;
}

}  // namespace ferrow::ops
