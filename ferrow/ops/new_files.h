// New data files (init, demo): both written in full before either is put in place, so that a
// full disk leaves neither; and the refusal to replace files that exist without --force.
#pragma once

#include <vector>

#include "ferrow/data/timesheet.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

// Refuses, without `force`, a data directory that holds either file already.
void RefuseExisting(const admin::DataDir& data, bool force);

struct WhichFiles {
  bool employee = true;
  bool tcinit = true;
};

// Writes the employee file of `records` and the zone-name file of `cp437_names`, those chosen.
void WriteNewFiles(Operation& op, const admin::ZoneNames& cp437_names,
                   const std::vector<Record>& records, bool force, WhichFiles which);

}  // namespace ferrow::ops
