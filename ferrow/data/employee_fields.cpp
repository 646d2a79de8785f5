/*
 * Converts between the text a user types or reads, in UTF-8, and the bytes of an employee record,
 * whose texts are in code page 437. Typed input goes through ToFieldText, ToEmployeeNumber or
 * ParseZones, which throw through BadUsage when it cannot be stored; their results are what
 * NewRecord, SetText and SetZones then put into the record. In the other direction a field is
 * decoded first and turned into UTF-8 last. No state is kept between calls.
 */
#include "ferrow/data/employee_fields.h"

#include <algorithm>
#include <cstdio>

#include "common/cp437.h"
#include "ferrow/data/data_files.h"

namespace ferrow::admin {
namespace {

// "é (U+00E9)"; a control character only by its code.
std::string CodePointText(char32_t c) {
  std::string text;
  const bool printable = c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0);
  if (printable) cp437::AppendUtf8(text, c);
  char hex[16];
  // The widest code point, U+10FFFF, takes 11 characters with its space and parentheses, so the
  // buffer holds it.
  std::snprintf(hex, sizeof hex, "%sU+%04X%s", printable ? " (" : "", static_cast<unsigned>(c),
                printable ? ")" : "");
  return text + hex;
}

// Lists the zones whose flag byte `wanted` accepts, as "1,3". Zones count from 1 and flag bytes
// from 0, hence the z - 1.
std::string JoinZones(const Record& record, bool (*wanted)(std::uint8_t)) {
  std::string text;
  for (int z = 1; z <= kZoneCount; ++z) {
    if (!wanted(record[rec::kFlag.offset + z - 1])) continue;
    if (!text.empty()) text += ",";
    text += std::to_string(z);
  }
  return text;
}

}  // namespace

// The result stays in code page 437; callers that show it convert it with Utf8.
std::string RecordNumber(const Record& record) { return DecodeText(record, rec::kEmpnumber); }

std::string NumberText(const Record& record) {
  return IsRemoved(record) ? std::string(kRemovedNumberText) : Utf8(RecordNumber(record));
}

std::string KeptNumber(const Record& record) {
  if (!IsRemoved(record)) return Utf8(RecordNumber(record));
  // Reads a removed record's characters from just behind the length byte, without relying on that
  // byte.
  std::string kept =
      ZeroTerminatedText(record, rec::kEmpnumber.offset + 1, rec::kEmpnumber.capacity);
  // Cuts at the first space or control character. Without the cast, code page 437 bytes from 0x80
  // up would be negative where char is signed, and would count as blank.
  const auto blank = std::find_if(kept.begin(), kept.end(),
                                  [](char c) { return static_cast<unsigned char>(c) <= ' '; });
  kept.erase(blank, kept.end());
  return Utf8(kept);
}

bool HoldsNumber(const Record& record, std::string_view number) {
  return HoldsNumber(std::span(record).subspan(rec::kEmpnumber.offset, rec::kEmpnumber.size),
                     number);
}

// Both overloads decide through NumberMatches, so a whole record and a bare number field give the
// same answer.
bool HoldsNumber(std::span<const std::uint8_t> number_field, std::string_view number) {
  return NumberMatches(number, number_field);
}

std::string ToFieldText(std::string_view utf8, std::string_view what, std::size_t capacity) {
  char32_t bad = 0;
  const auto bytes = cp437::FromUtf8(utf8, &bad);
  if (!bytes) {
    constexpr char32_t kReplacement = 0xFFFD;  // what a malformed sequence decodes to
    // BadUsage does not return, so `bytes` holds a value after this block.
    if (bad == 0 || bad == kReplacement) BadUsage(std::string(what) + ": the text is not UTF-8");
    BadUsage(std::string(what) + ": " + CodePointText(bad) +
             " cannot be stored: the data files hold code page 437 characters only");
  }
  if (bytes->find('\0') != std::string::npos) {
    BadUsage(std::string(what) + ": a text cannot hold a zero byte");
  }
  // Measured after conversion, at one byte a character: "é" is two bytes in UTF-8 but takes one
  // place in the field.
  if (bytes->size() > capacity) {
    BadUsage(std::string(what) + ": \"" + std::string(utf8) + "\" has " +
             std::to_string(bytes->size()) + " characters; at most " + std::to_string(capacity) +
             " fit");
  }
  return *bytes;
}

std::string ToEmployeeNumber(std::string_view utf8) {
  std::string number = ToFieldText(utf8, "employee number", rec::kEmpnumber.capacity);
  if (number.empty()) BadUsage("employee number: it cannot be empty");
  return number;
}

int ParseZone(std::string_view text) {
  int zone = 0;
  for (const char c : text) {
    // Stops at the first digit after the value has passed kZoneCount, so a long run of digits
    // cannot overflow. Setting 0 leads to the refusal below.
    if (c < '0' || c > '9' || zone > kZoneCount) {
      zone = 0;
      break;
    }
    zone = zone * 10 + (c - '0');
  }
  if (text.empty() || zone < 1 || zone > kZoneCount) {
    BadUsage("zone \"" + std::string(text) + "\": zones are 1 to " + std::to_string(kZoneCount));
  }
  return zone;
}

ZoneSet ParseZones(std::string_view text) {
  ZoneSet zones{};
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    std::string_view item =
        text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);  // "1, 3"
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    // An empty item, as in "1,,3" or "1,", is refused by ParseZone, so the set returned has at
    // least one zone. A zone given twice just sets its flag again.
    zones[ParseZone(item) - 1] = true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return zones;
}

Record NewRecord(std::string_view number, std::string_view first, std::string_view last,
                 const ZoneSet& zones) {
  // Starts from zero bytes, so whatever is not set below stays zero. The texts must already be in
  // code page 437 and fit their fields.
  Record record{};
  SetText(record, rec::kFirst, first);
  SetText(record, rec::kLast, last);
  SetText(record, rec::kEmpnumber, number);
  SetZones(record, zones);
  return record;
}

void SetText(Record& record, const Field& field, std::string_view cp437_text) {
  if (!EncodeText(record, field, cp437_text)) {
    BadUsage(std::string(field.name) + ": the text does not fit");  // callers check first
  }
}

void SetZones(Record& record, const ZoneSet& zones) {
  // Writes every zone's flag, so zones outside the set are cleared and a flag above 1 is not kept.
  for (int z = 1; z <= kZoneCount; ++z) record[rec::kFlag.offset + z - 1] = zones[z - 1] ? 1 : 0;
}

std::string ZonesText(const Record& record) {
  // Flags 1, 0, 1, 2 with the rest zero give "1,3 (also choosable: 4)".
  std::string text = JoinZones(record, [](std::uint8_t b) { return b == 1; });
  const std::string others = JoinZones(record, [](std::uint8_t b) { return b > 1; });
  if (!others.empty())
    text += (text.empty() ? "" : " ") + std::string("(also choosable: ") + others + ")";
  return text.empty() ? "none" : text;
}

std::string Utf8(std::string_view cp437_text) { return cp437::ToUtf8(cp437_text); }

std::string FullName(const Record& record) {
  // The names are joined while still in code page 437, so one conversion covers both.
  return Utf8(DecodeText(record, rec::kFirst) + " " + DecodeText(record, rec::kLast));
}

}  // namespace ferrow::admin
