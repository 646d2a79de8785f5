/*
 * Turns employee records into the texts that journal events carry.
 */
#include "ferrow/ops/journal_members.h"

#include "ferrow/data/employee_fields.h"

namespace ferrow::ops {

using admin::Utf8;
using admin::ZonesText;

EmployeeNamed Named(const Record& r) {
  return {Utf8(DecodeText(r, rec::kFirst)), Utf8(DecodeText(r, rec::kLast)), ZonesText(r)};
}

// Decoded texts are compared, not raw bytes, so a difference that decoding drops is no change. Two
// equal records give an event with an empty list. The entries keep a fixed order: number, first,
// last, zones.
EditEvent Changes(const Record& before, const Record& after) {
  EditEvent changes;
  auto compare = [&](std::string_view field, const std::string& old_value,
                     const std::string& new_value) {
    if (old_value == new_value) return;
    changes.changes.push_back({std::string(field), old_value, new_value});
  };
  compare("number", Utf8(admin::RecordNumber(before)), Utf8(admin::RecordNumber(after)));
  compare("first", Utf8(DecodeText(before, rec::kFirst)), Utf8(DecodeText(after, rec::kFirst)));
  compare("last", Utf8(DecodeText(before, rec::kLast)), Utf8(DecodeText(after, rec::kLast)));
  compare("zones", ZonesText(before), ZonesText(after));
  return changes;
}

}  // namespace ferrow::ops
