// Clears a wrong open clock-in; nothing is filed.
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

Outcome<ClearResult> Clear(const Context& context, const std::string& number);

}  // namespace ferrow::ops
