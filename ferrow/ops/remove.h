// Removes an employee: the station no longer finds the number; the record and its punches stay
// until compact.
#pragma once

#include <string>

#include "ferrow/ops/employee.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct RemoveArgs {
  std::string number;  // UTF-8, as typed
  bool force = false;  // even while clocked in
};

struct RemoveResult : Reported {
  std::string number;  // code page 437
  Employee removed;    // as it was before
};

Outcome<RemoveResult> Remove(const Context& context, const RemoveArgs& args);

}  // namespace ferrow::ops
