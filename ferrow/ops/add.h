// Adds an employee: clocked out, no punches, under a number no record holds.
#pragma once

#include <string>

#include "ferrow/ops/employee.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct AddArgs {
  std::string number;  // UTF-8, as typed
  std::string first;
  std::string last;
  std::string zones;  // "1,3,5"
};

struct AddResult : Reported {
  std::string number;  // code page 437, as stored
  Employee added;
};

Outcome<AddResult> Add(const Context& context, const AddArgs& args);

}  // namespace ferrow::ops
