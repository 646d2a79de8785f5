/*
 * Reads the zone-name file for display and turns a short or unreadable file into a warning, so
 * that the caller can go on without the names.
 */
#include "ferrow/ops/zone_names.h"

#include "ferrow/data/employee_fields.h"
#include "ferrow/data/zone_file.h"

namespace ferrow::ops {

admin::ZoneNames ReadZoneNames(const admin::DataDir& data, Warnings* warn) {
  admin::ZoneNames names;
  try {
    const auto bytes = admin::ReadTcinitFile(data.TcinitPath());
    if (bytes.size() < admin::kTcinitNamesEnd && warn != nullptr) {
      warn->push_back(admin::FileMessage(
          data.TcinitPath(),
          "has only " + std::to_string(bytes.size()) + " bytes; the zone names end at 231"));
    }
    // A short file is still decoded: the names that lie before its end are kept.
    const DecodedZoneNames names_read = DecodeZoneNames(bytes);
    for (int z = 1; z <= kZoneCount; ++z) names[z - 1] = admin::Utf8(names_read.zone[z - 1]);
  } catch (const admin::AdminError& e) {
    if (warn != nullptr) warn->push_back(std::string(e.what()) + "; zones are shown by number");
  }
  return names;
}

}  // namespace ferrow::ops
