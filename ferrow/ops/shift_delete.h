// Deletes a filed shift: its slot is free again (the station may file the next shift there).
#pragma once

#include <string>

#include "ferrow/ops/operation.h"
#include "ferrow/ops/shift_input.h"

namespace ferrow::ops {

struct ShiftDeleteArgs {
  std::string number;           // UTF-8, as typed
  std::string date;             // the work day: MM-DD or YYYY-MM-DD
  std::string slot;             // 0..9, as show lists it
  bool after_approval = false;  // delete it from an approved pay period (with a reason)
};

Outcome<ShiftResult> ShiftDelete(const Context& context, const ShiftDeleteArgs& args);

}  // namespace ferrow::ops
