// Turns the journal on for an existing data directory: journal/, its start event and, when the
// employee file holds records, a copy of it as the baseline verify holds later pairs against.
#pragma once

#include <filesystem>

#include "ferrow/ops/operation.h"

namespace ferrow::ops {

// Creates journal/ when it does not exist; false when the journal was on already.
bool BeginJournal(Operation& op);

struct JournalStartResult : Reported {
  std::filesystem::path journal_dir;
};

Outcome<JournalStartResult> JournalStart(const Context& context);

}  // namespace ferrow::ops
