// What a record still lacks of the change an event announced: the event is the change, so a
// record found as it was before it (a kill between the event and the write, or in the middle
// of the write's steps) is finished to the event's after-state, in the station's write order.
#pragma once

#include <vector>

#include "ferrow/data/employee_file.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/journal/events.h"

namespace ferrow {

enum class ChangeState {
  kMade,          // the record is as the event leaves it
  kUnfinished,    // the record is as before the event, or part of the way: `steps` finish it
  kChangedSince,  // the record is neither: changed otherwise, not to be touched
  kNotChecked,    // an event whose after-state is not checked here (add, edit, remove, ...)
};

struct Finishing {
  ChangeState state = ChangeState::kNotChecked;
  Record finished{};               // the record as the event leaves it (when kUnfinished)
  std::vector<RecordRange> steps;  // the bytes to write, in order (when kUnfinished)
};

// Holds `record` against the after-state of `event` (a clock-in, clock-out, clear, missed
// clock-out or shift correction about it).
Finishing FinishChange(const JournalEvent& event, const Record& record);

}  // namespace ferrow
