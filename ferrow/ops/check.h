// Check: every inconsistency in both data files (record_check), changing nothing; with the
// journal on, the forgotten clock-outs it shows.
#pragma once

#include <filesystem>
#include <vector>

#include "ferrow/ops/exceptions.h"
#include "ferrow/ops/operation.h"
#include "ferrow/ops/record_check.h"

namespace ferrow::ops {

struct CheckResult : Reported {
  std::filesystem::path dir;
  std::vector<admin::Finding> findings;  // the employee file's, then the zone-name file's
};

// With the journal on, also the shifts and open clock-ins longer than `max_shift_hours`
// (ShiftLengthFindings; 0 for none).
Outcome<CheckResult> Check(const Context& context, double max_shift_hours = kDefaultMaxShiftHours);

}  // namespace ferrow::ops
