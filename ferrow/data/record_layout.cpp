// Decoding and encoding of the record's bytes. Bounds-safe on any input.
#include "ferrow/data/record_layout.h"

#include <algorithm>
#include <cstring>

namespace ferrow {

// Each slot holds its 366 days in one run, so slot 1, day 2 lies at 291 + 1 * 366 * 5 + 1 * 5 =
// 2126. Nothing is range-checked: slot must be 0..9 and day 1..366.
std::size_t PunchPairOffset(int slot, int day) {
  return rec::kTime.offset + static_cast<std::size_t>(slot) * kDays * kPunchPairSize +
         static_cast<std::size_t>(day - 1) * kPunchPairSize;
}

// One byte per pair, in the same slot-then-day order as the punch table: slot 1, day 2 is 18591 +
// 366 + 1 = 18958.
std::size_t PairZoneOffset(int slot, int day) {
  return rec::kTimezone.offset + static_cast<std::size_t>(slot) * kDays +
         static_cast<std::size_t>(day - 1);
}

bool PairZoneIsFree(std::uint8_t zone) { return zone == 0 || zone == 255; }

unsigned char FoldCase(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool NumberMatches(std::string_view typed, std::span<const std::uint8_t> number_field) {
  if (number_field.empty()) return false;
  const std::size_t length = std::min<std::size_t>(number_field[0], rec::kEmpnumber.capacity);
  // The field must hold the length byte and all `length` characters, or the loop would read past
  // its end.
  if (length == 0 || typed.size() != length || number_field.size() <= length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (FoldCase(static_cast<unsigned char>(typed[i])) != FoldCase(number_field[1 + i]))
      return false;
  }
  return true;
}

std::optional<int> FirstFreeSlot(std::span<const std::uint8_t, kRecordSize> record, int day) {
  for (int s = 0; s < kSlots; ++s) {
    // Only the zone byte decides, so leftover punch bytes do not make a slot used.
    if (PairZoneIsFree(record[PairZoneOffset(s, day)])) return s;
  }
  return std::nullopt;
}

void WritePunchPair(std::span<std::uint8_t, kRecordSize> record, int slot, int day,
                    const PunchPair& pair, std::uint8_t zone) {
  std::uint8_t* bytes = record.data() + PunchPairOffset(slot, day);
  bytes[rec::kPairLength] = rec::kPairLengthValue;
  bytes[rec::kPairInHour] = pair.in_hour;
  bytes[rec::kPairInHundredths] = pair.in_hundredths;
  bytes[rec::kPairOutHour] = pair.out_hour;
  bytes[rec::kPairOutHundredths] = pair.out_hundredths;
  // The zone sits in a separate table. A zone of 0 or 255 would leave the slot reading as free,
  // and the next pair would overwrite this one.
  record[PairZoneOffset(slot, day)] = zone;
}

// `in.status` is ignored: the record is marked clocked in whatever it holds.
void WriteClockIn(std::span<std::uint8_t, kRecordSize> record, const ClockInFields& in) {
  record[rec::kStatus.offset] = kStatusClockedIn;
  record[rec::kZone.offset] = in.zone;
  record[rec::kTimeinHundredths.offset] = in.hundredths;
  record[rec::kTimeinHour.offset] = in.hour;
}

ClockInFields ReadClockIn(std::span<const std::uint8_t, kRecordSize> record) {
  // The initializers follow the member order of ClockInFields (hour before hundredths), which
  // differs from the byte order in the record.
  return {record[rec::kZone.offset], record[rec::kTimeinHour.offset],
          record[rec::kTimeinHundredths.offset], record[rec::kStatus.offset]};
}

void ClearClockIn(std::span<std::uint8_t, kRecordSize> record) {
  std::fill_n(record.begin() + kClockInOffset, kClockInSize, std::uint8_t{0});
}

bool IsRemoved(std::span<const std::uint8_t> record) {
  // The dead byte is not consulted. An empty buffer counts as removed, because ByteAt reads 0
  // there.
  return ByteAt(record, rec::kEmpnumber.offset) == 0;
}

std::string ZeroTerminatedText(std::span<const std::uint8_t> bytes, std::size_t start,
                               std::size_t count) {
  // Without this check the subtraction below would wrap around and subspan would get a start past
  // the end.
  if (start >= bytes.size()) return {};
  const auto text = bytes.subspan(start, std::min(count, bytes.size() - start));
  return {text.begin(), std::find(text.begin(), text.end(), std::uint8_t{0})};
}

std::uint8_t ByteAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return offset < bytes.size() ? bytes[offset] : std::uint8_t{0};
}

std::size_t TextLength(std::span<const std::uint8_t> bytes, const Field& field) {
  return std::min<std::size_t>(ByteAt(bytes, field.offset), field.capacity);
}

std::string DecodeText(std::span<const std::uint8_t> bytes, const Field& field) {
  // A zero byte inside the counted length still ends the text: length 5 over A, B, 0, C, D gives
  // "AB".
  return ZeroTerminatedText(bytes, field.offset + 1, TextLength(bytes, field));
}

bool EncodeText(std::span<std::uint8_t> bytes, const Field& field, std::string_view text) {
  // Both checks come before the first write, so a refusal leaves the buffer untouched. The whole
  // field must fit, not just the text.
  if (text.size() > field.capacity || field.offset + field.size > bytes.size()) return false;
  bytes[field.offset] = static_cast<std::uint8_t>(text.size());
  std::memcpy(bytes.data() + field.offset + 1, text.data(), text.size());
  return true;
}

DecodedEmployee DecodeEmployee(std::span<const std::uint8_t> record) {
  DecodedEmployee e;
  e.first = DecodeText(record, rec::kFirst);
  e.last = DecodeText(record, rec::kLast);
  // Removal zeroes the length byte, so DecodeText would give an empty number for a removed
  // employee; the characters themselves are still there.
  e.empnumber = ZeroTerminatedText(record, rec::kEmpnumber.offset + 1, rec::kEmpnumber.capacity);
  for (std::size_t i = 0; i < e.flag.size(); ++i) e.flag[i] = ByteAt(record, rec::kFlag.offset + i);
  e.status = ByteAt(record, rec::kStatus.offset);
  return e;
}

}  // namespace ferrow
