// Check: every inconsistency in both data files (record_check), changing nothing.
#pragma once

#include <filesystem>
#include <vector>

#include "ferrow/ops/operation.h"
#include "ferrow/ops/record_check.h"

namespace ferrow::ops {

struct CheckResult : Reported {
  std::filesystem::path dir;
  std::vector<admin::Finding> findings;  // the employee file's, then the zone-name file's
};

Outcome<CheckResult> Check(const Context& context);

}  // namespace ferrow::ops
