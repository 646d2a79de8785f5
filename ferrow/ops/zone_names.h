// The ten zone names for showing (UTF-8): empty for a zone whose name cannot be read, so that
// it is shown by number.
#pragma once

#include "ferrow/data/data_files.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

// A file too short to hold every name, or one that cannot be read, is warned about on `warn`
// (when not null).
admin::ZoneNames ReadZoneNames(const admin::DataDir& data, Warnings* warn);

}  // namespace ferrow::ops
