// Clears a wrong open clock-in; nothing is filed. One the journal dates to a day of an approved
// pay period not reopened is refused unless `after_approval` (with a reason).
#pragma once

#include <string>

#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct ClearResult : Reported {
  std::string number;  // code page 437
  int in_hour = 0;     // the clock-in cleared
  int in_hundredths = 0;
  int zone = 0;
};

Outcome<ClearResult> Clear(const Context& context, const std::string& number,
                           bool after_approval = false);

}  // namespace ferrow::ops
