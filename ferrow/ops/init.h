// Init: a new empty employee.dat and a tcinit.dat with ten zone names; without --force a file
// that exists is kept, so that a lost one can be made again without emptying the other.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct InitArgs {
  std::vector<std::string> zone_names;  // zones 1, 2... in order; "Zone N" for the others
  bool force = false;                   // replace existing files
};

struct InitResult : Reported {
  std::filesystem::path employee_file;
  std::filesystem::path zone_file;
  bool kept_employees = false;
  bool kept_zones = false;
};

Outcome<InitResult> Init(const Context& context, const InitArgs& args);

}  // namespace ferrow::ops
