// Arbitrary bytes as an employee record and as a zone-name file, whole or cut short: decoding
// must stay inside the bytes it is given and inside each field, and a decoded text stored back
// must decode the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "ferrow/data/record_layout.h"
#include "ferrow/data/zone_file.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckTextField(std::span<const std::uint8_t> bytes, const ferrow::Field& field) {
  const std::string text = ferrow::DecodeText(bytes, field);
  Check(text.size() <= field.capacity && text.size() <= ferrow::TextLength(bytes, field));
  if (field.offset + field.size > bytes.size()) return;
  // The field on its own decodes alike; storing its text back changes at most the length byte.
  const ferrow::Field alone{field.name, 0, field.size, field.capacity};
  const auto original = bytes.subspan(field.offset, field.size);
  std::vector<std::uint8_t> stored(original.begin(), original.end());
  Check(ferrow::DecodeText(stored, alone) == text);
  Check(ferrow::EncodeText(stored, alone, text));
  Check(ferrow::DecodeText(stored, alone) == text);
  for (std::size_t i = 1; i < stored.size(); ++i) Check(stored[i] == original[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  // As the bytes delivered, and as a whole record (a short read leaves the rest as it was).
  const ferrow::DecodedEmployee short_employee = ferrow::DecodeEmployee(input);
  Check(short_employee.first.size() <= ferrow::rec::kFirst.capacity);
  Check(short_employee.last.size() <= ferrow::rec::kLast.capacity);
  Check(short_employee.empnumber.size() <= ferrow::rec::kEmpnumber.capacity);
  ferrow::Record buf{};
  std::copy_n(input.begin(), std::min(size, buf.size()), buf.begin());
  const ferrow::DecodedEmployee e = ferrow::DecodeEmployee(buf);
  Check(e.status == buf[ferrow::rec::kStatus.offset]);
  for (const ferrow::Field& f : ferrow::rec::kLayout) {
    if (f.capacity != 0) {
      CheckTextField(input, f);
      CheckTextField(buf, f);
    }
  }

  // As a zone-name file read over an earlier one.
  ferrow::ZoneRecord zone_record{};
  zone_record.fill(0x5A);
  ferrow::FillZoneRecord(input, zone_record);
  for (std::size_t i = size; i < zone_record.size(); ++i) Check(zone_record[i] == 0x5A);
  const ferrow::DecodedZoneNames names = ferrow::DecodeZoneNames(input);
  const ferrow::DecodedZoneNames filled = ferrow::DecodeZoneNames(zone_record);
  for (int z = 1; z <= ferrow::kZoneCount; ++z) {
    Check(names.zone[z - 1].size() <= 20 && filled.zone[z - 1].size() <= 20);
    CheckTextField(input, ferrow::ZoneNameField(z));
  }

  // ZeroTerminatedText with a start and count taken from the input.
  if (size >= 4) {
    const std::size_t start = (std::size_t{data[0]} << 8) | data[1];
    const std::size_t count = (std::size_t{data[2]} << 8) | data[3];
    const std::string s = ferrow::ZeroTerminatedText(input, start, count);
    Check(s.size() <= count && (start < size || s.empty()));
  }

  // Slot tables: any slot and day lands inside its own field.
  if (size >= 2) {
    const int slot = data[0] % ferrow::kSlots;
    const int day = 1 + (data[1] | (size >= 3 ? data[2] << 8 : 0)) % ferrow::kDays;
    const std::size_t pair = ferrow::PunchPairOffset(slot, day);
    const std::size_t zone = ferrow::PairZoneOffset(slot, day);
    Check(pair >= ferrow::rec::kTime.offset &&
          pair + ferrow::kPunchPairSize <= ferrow::rec::kTime.offset + ferrow::rec::kTime.size);
    Check(zone >= ferrow::rec::kTimezone.offset &&
          zone < ferrow::rec::kTimezone.offset + ferrow::rec::kTimezone.size);
  }
  return 0;
}
