// The punch's value and the record changes of its two kinds. The write order of a change is
// what makes a save cut short anywhere harmless; it is written down next to each change.
#include "ferrow/station/punch_state.h"

#include <algorithm>
#include <utility>

namespace ferrow {

Punch::Punch(std::string typed, EmployeeFile employee_file)
    : typed_number(std::move(typed)), file(std::move(employee_file)) {}

void Punch::Found(std::size_t index) {
  record_index = index;
  seen_clock_in = ReadClockIn(record);
  employee = DecodeEmployee(record);
  full_name = employee.first + " " + employee.last;
}

std::optional<WriteSteps> Apply(const ClockInChange& change, Record& record) {
  if (!FirstFreeSlot(record, change.day)) return std::nullopt;
  WriteClockIn(record, {change.zone, change.hour, change.hundredths});
  // Zone and time first: until the status byte follows, the employee is still clocked out.
  return WriteSteps{{rec::kZone.offset, kClockInSize - 1}, {rec::kStatus.offset, 1}};
}

std::optional<WriteSteps> Apply(const ClockOutChange& change, Record& record) {
  const std::optional<int> slot = FirstFreeSlot(record, change.day);
  if (!slot) return std::nullopt;
  const std::size_t pair_offset = PunchPairOffset(*slot, change.day);
  const std::size_t zone_offset = PairZoneOffset(*slot, change.day);
  WritePunchPair(record, *slot, change.day,
                 {record[rec::kTimeinHour.offset], record[rec::kTimeinHundredths.offset],
                  change.hour, change.hundredths},
                 record[rec::kZone.offset]);
  ClearClockIn(record);
  // The pair, then its zone byte (which makes the slot used), and only then the cleared
  // clock-in: cut short anywhere, the shift is either not yet filed with the employee still
  // clocked in, or filed (at worst with the employee still shown clocked in).
  return WriteSteps{
      {pair_offset, kPunchPairSize}, {zone_offset, 1}, {kClockInOffset, kClockInSize}};
}

WriteSteps Apply(const MissedClockOutChange& /*change*/, Record& record) {
  ClearClockIn(record);
  // One write of the four bytes, as a clock-out clears them.
  return WriteSteps{{kClockInOffset, kClockInSize}};
}

}  // namespace ferrow
