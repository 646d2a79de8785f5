// Demo: a sample data set with a few punches filed (demo_data), which becomes the journal's new
// beginning when the journal is on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct DemoResult : Reported {
  std::filesystem::path dir;
  std::size_t employees = 0;
  std::string hint;  // which employee numbers to try, and what each shows
};

Outcome<DemoResult> Demo(const Context& context, bool force);

}  // namespace ferrow::ops
