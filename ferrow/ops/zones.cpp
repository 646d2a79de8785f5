/*
 * Lists the ten zone names and sets one of them in the zone-name file. Zones, unlike
 * ReadZoneNames, lets a failed read reach Run; SetZone checks its input, announces the change to
 * the journal and only then writes.
 */
#include "ferrow/ops/zones.h"

#include "ferrow/data/employee_fields.h"
#include "ferrow/data/zone_file.h"
#include "ferrow/journal/journal.h"
#include "ferrow/ops/zone_names.h"

namespace ferrow::ops {

Outcome<ZonesResult> Zones(const Context& context) {
  Operation op(context);
  return op.Run<ZonesResult>([&] {
    const auto bytes = admin::ReadTcinitFile(op.Data().TcinitPath());
    const DecodedZoneNames names = DecodeZoneNames(bytes);
    ZonesResult result;
    for (int z = 1; z <= kZoneCount; ++z) {
      const Field f = ZoneNameField(z);
      // The name must lie wholly within the file: zone 10 starts at 210, so a length byte of 5
      // needs 216 bytes.
      if (bytes.size() >= f.offset + 1 + TextLength(bytes, f)) {
        result.names[z - 1] = admin::Utf8(names.zone[z - 1]);
      }
    }
    return result;
  });
}

Outcome<SetZoneResult> SetZone(const Context& context, std::string_view zone,
                               std::string_view name) {
  Operation op(context);
  return op.Run<SetZoneResult>([&] {
    const int z = admin::ParseZone(zone);
    const Field full = ZoneNameField(z);
    const std::string text = admin::ToFieldText(name, "zone name", full.capacity);
    // Only the length byte and the name's characters: the bytes after them stay.
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    // The old name has to be read before the write replaces it; with a null warning list, one that
    // cannot be read is journaled as empty.
    op.Journal().Announce(
        {}, ZoneEvent{z, ReadZoneNames(op.Data(), nullptr)[z - 1], admin::Utf8(text)});
    // The field is narrowed to the bytes given: a four-letter name writes 5 bytes, not the full
    // 21.
    admin::WriteTcinitField(op.Data().TcinitPath(), Field{full.name, full.offset, bytes.size(), 0},
                            bytes);
    SetZoneResult result;
    result.zone = z;
    result.name = std::string(name);
    return result;
  });
}

}  // namespace ferrow::ops
