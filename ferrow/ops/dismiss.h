// Settles an exception without filing anything (exceptions dismiss): a `dismiss` event naming
// it, with the reason, which is required. The journal must be on: only it holds exceptions.
#pragma once

#include <string>

#include "ferrow/ops/exceptions.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct DismissArgs {
  std::string id;  // "front:42", as exceptions lists it
  double max_shift_hours = kDefaultMaxShiftHours;
};

struct DismissResult : Reported {
  ExceptionRow dismissed;
};

// The reason comes from the context (--reason).
Outcome<DismissResult> Dismiss(const Context& context, const DismissArgs& args);

}  // namespace ferrow::ops
