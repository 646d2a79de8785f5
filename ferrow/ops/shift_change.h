// Changes a filed shift's times or zone in its slot; whatever is not given stays.
#pragma once

#include <optional>
#include <string>

#include "ferrow/ops/operation.h"
#include "ferrow/ops/shift_input.h"

namespace ferrow::ops {

struct ShiftChangeArgs {
  std::string number;               // UTF-8, as typed
  std::string date;                 // the work day: MM-DD or YYYY-MM-DD
  std::string slot;                 // 0..9, as show lists it
  std::optional<std::string> in;    // HH:MM
  std::optional<std::string> out;   // HH:MM
  std::optional<std::string> zone;  // 1..10
  bool force = false;               // a shift longer than 16 hours
  bool after_approval = false;      // change it in an approved pay period (with a reason)
};

Outcome<ShiftResult> ShiftChange(const Context& context, const ShiftChangeArgs& args);

}  // namespace ferrow::ops
