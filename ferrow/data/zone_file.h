// tcinit.dat, the names of the ten zones (job types): their fields, decoding and reading.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "ferrow/data/record_layout.h"

namespace ferrow {

// The name of zone z (1..10) in tcinit.dat: a text of capacity 20 at 21 * z.
Field ZoneNameField(int z);

// The decoded zone names (`entry1` in old descriptions); zone[z - 1] is the name of zone z.
struct DecodedZoneNames {
  std::array<std::string, kZoneCount> zone;
};

DecodedZoneNames DecodeZoneNames(std::span<const std::uint8_t> zone_record);

// Copies the first bytes of a zone-name file into zone_record; a shorter file leaves the rest of
// zone_record as it was.
void FillZoneRecord(std::span<const std::uint8_t> bytes, ZoneRecord& zone_record);

// Reads tcinit.dat (at most its first kZoneRecordSize bytes) into zone_record. On failure
// zone_record is left unchanged and the error is returned.
std::error_code ReadZoneRecord(const std::filesystem::path& path, ZoneRecord& zone_record);

}  // namespace ferrow
