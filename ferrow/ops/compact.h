// Compact: drops the removed records; a new employee.dat without them replaces the old one.
#pragma once

#include <cstddef>
#include <filesystem>

#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct CompactResult : Reported {
  std::filesystem::path file;
  std::size_t dropped = 0;
  std::size_t kept = 0;
  std::size_t pins_dropped = 0;  // of numbers no employee holds any more
};

// The PINs of numbers that no record holds afterwards go too (ops/pin.h).
// `force`: drop removed records even while clocked in (their open shift is lost).
Outcome<CompactResult> Compact(const Context& context, bool force);

}  // namespace ferrow::ops
