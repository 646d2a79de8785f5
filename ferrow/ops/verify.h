// Verify: the journal held against the employee file (journal/journal_audit), and the forgotten
// clock-outs it shows, changing nothing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "ferrow/ops/exceptions.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct VerifyResult : Reported {
  std::filesystem::path employee_file;
  std::vector<std::string> differences;  // each in words: file, line or record, what differs
  std::vector<std::string> interrupted;  // changes a stopped program left unmade: no difference
  std::size_t events = 0;
  std::size_t files = 0;
};

// Refused when the directory has no journal; differences found are a result, not a refusal.
// Among them the shifts and open clock-ins longer than `max_shift_hours` (ShiftLengthFindings;
// 0 for none).
Outcome<VerifyResult> Verify(const Context& context,
                             double max_shift_hours = kDefaultMaxShiftHours);

}  // namespace ferrow::ops
