// Repair: cuts a partial record off the end of employee.dat (left by an interrupted add); its
// bytes are kept in employee.dat.tail-YYYYMMDD-HHMMSS.
#pragma once

#include <cstddef>
#include <filesystem>

#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct RepairResult : Reported {
  std::filesystem::path file;
  std::filesystem::path side;  // where the tail's bytes went
  std::size_t tail_bytes = 0;  // 0: nothing to repair
  std::size_t whole = 0;       // whole records left
};

Outcome<RepairResult> Repair(const Context& context);

}  // namespace ferrow::ops
