// Files a shift by hand (the employee forgot both punches, or a forgotten clock-out is settled):
// into the first free slot of its work day, as the station chooses; refused when all ten are
// used.
#pragma once

#include <optional>
#include <string>

#include "ferrow/ops/operation.h"
#include "ferrow/ops/shift_input.h"

namespace ferrow::ops {

struct ShiftAddArgs {
  std::string number;                   // UTF-8, as typed
  std::string date;                     // the work day: MM-DD or YYYY-MM-DD
  std::string in;                       // HH:MM
  std::string out;                      // HH:MM; earlier than `in`: past midnight
  std::optional<std::string> zone;      // needed when the employee may clock in to several
  std::optional<std::string> resolves;  // the exception (FILE:SEQ) the shift settles
  bool force = false;                   // file a shift longer than 16 hours
  bool after_approval = false;          // file it in an approved pay period (with a reason)
};

Outcome<ShiftResult> ShiftAdd(const Context& context, const ShiftAddArgs& args);

}  // namespace ferrow::ops
