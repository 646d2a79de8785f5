// The zone (job type) names the tests and benchmarks give the station, and tcinit.dat images
// holding them, laid out through the zone-name file's own fields.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "ferrow/data/record_layout.h"

namespace ferrow {

using ZoneNames = std::array<std::string_view, kZoneCount>;

// Zone z is kZoneNames[z - 1].
inline constexpr ZoneNames kZoneNames = {"Warehouse", "Shipping", "Receiving", "Assembly",
                                         "Packing",   "Office",   "Cleaning",  "Driving",
                                         "Repair",    "Training"};

// A tcinit.dat image with `names`, every byte outside their texts `filler`. Throws
// std::invalid_argument for a name longer than its field.
ZoneRecord ZoneFileBytes(const ZoneNames& names = kZoneNames, std::uint8_t filler = 0);

// Writes ZoneFileBytes(names, filler) to `path`.
void WriteZoneFile(const std::filesystem::path& path, const ZoneNames& names = kZoneNames,
                   std::uint8_t filler = 0);

}  // namespace ferrow
