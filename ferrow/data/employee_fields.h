// The employee fields ferrow-admin reads and writes, between the command line (UTF-8) and the
// record (code page 437). An employee number is compared as the station compares it: the
// number's characters (at most 5), letters without case; an empty number is never found.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ferrow/data/record_layout.h"

namespace ferrow::admin {

using ZoneSet = std::array<bool, kZoneCount>;  // zone z at index z - 1

// The record's employee number (code page 437 bytes).
std::string RecordNumber(const Record& record);

// The number as the tables show it: kRemovedNumberText for a removed employee, whose number is
// gone.
inline constexpr std::string_view kRemovedNumberText = "(removed)";
std::string NumberText(const Record& record);

// The number a record holds, for a removed employee the one it held: removal empties the
// number's length, not its characters, so it is the field's characters up to the first blank (a
// space or a control character).
std::string KeptNumber(const Record& record);

// Whether the station finds this record (or this employee-number field) for the typed number.
bool HoldsNumber(const Record& record, std::string_view number);
bool HoldsNumber(std::span<const std::uint8_t> number_field, std::string_view number);

// A command-line text as code page 437 for a field of `capacity` characters; refused as bad
// usage, naming `what` (an option), when it does not fit or holds a character code page 437
// cannot.
std::string ToFieldText(std::string_view utf8, std::string_view what, std::size_t capacity);

// A typed employee number: 1 to 5 characters.
std::string ToEmployeeNumber(std::string_view utf8);

// A zone 1..10, or a list of them: "1,3,5".
int ParseZone(std::string_view text);
ZoneSet ParseZones(std::string_view text);

// A new employee: every byte 0 (empty fields, clocked out, every slot free), then the names,
// the number and a flag byte of 1 for each permitted zone.
Record NewRecord(std::string_view number, std::string_view first, std::string_view last,
                 const ZoneSet& zones);

// Stores each text in its field, leaving the bytes after the text as they were.
void SetText(Record& record, const Field& field, std::string_view cp437_text);

// Sets the flag byte of each zone: 1 when permitted, 0 otherwise.
void SetZones(Record& record, const ZoneSet& zones);

// "1,3,5": the zones whose flag byte is 1; zones the chooser still offers (flag bytes 2 to 255)
// follow as " (also choosable: 7)"; "none" when there are neither.
std::string ZonesText(const Record& record);

// Code page 437 bytes shown as UTF-8.
std::string Utf8(std::string_view cp437_text);

// First and last name, as UTF-8.
std::string FullName(const Record& record);

}  // namespace ferrow::admin
