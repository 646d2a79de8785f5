// The zone-name file: its ten names (zones), and one name set (zone Z NAME).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ferrow/data/record_layout.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct ZonesResult : Reported {
  // Zone z's name (UTF-8) at z - 1; nullopt where the file ends before it.
  std::array<std::optional<std::string>, kZoneCount> names;
};

Outcome<ZonesResult> Zones(const Context& context);

struct SetZoneResult : Reported {
  int zone = 0;
  std::string name;  // as given
};

Outcome<SetZoneResult> SetZone(const Context& context, std::string_view zone,
                               std::string_view name);

}  // namespace ferrow::ops
