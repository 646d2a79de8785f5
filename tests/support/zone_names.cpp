/*
 * Lays out a zone-name image in memory and then writes it whole, so a name too long throws before
 * the file is touched.
 */
#include "tests/support/zone_names.h"

#include <stdexcept>
#include <string>

#include "ferrow/data/zone_file.h"
#include "tests/support/scratch_dir.h"

namespace ferrow {

ZoneRecord ZoneFileBytes(const ZoneNames& names, std::uint8_t filler) {
  ZoneRecord zone_record;
  // The filler goes in first because the names are encoded over it; filling afterwards would wipe
  // them.
  zone_record.fill(filler);
  for (int z = 1; z <= kZoneCount; ++z) {
    const std::string_view name = names[static_cast<std::size_t>(z - 1)];
    if (!EncodeText(zone_record, ZoneNameField(z), name))
      throw std::invalid_argument("zone name too long: " + std::string(name));
  }
  return zone_record;
}

void WriteZoneFile(const std::filesystem::path& path, const ZoneNames& names, std::uint8_t filler) {
  WriteBytes(path, ZoneFileBytes(names, filler));
}

}  // namespace ferrow
