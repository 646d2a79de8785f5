// One punch as a value: what the lookup found for one OK press and what the punch's steps
// decide on the way (the moment it is stamped with, the zone chosen), and the changes a clock-in
// and a clock-out make to a record. The station creates a Punch for each OK press and passes it
// from step to step (lookup, repeat guard, clock-in or clock-out, save); nothing of it outlives
// the press, so no punch can see what an earlier one left behind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ferrow/data/calendar.h"
#include "ferrow/data/employee_file.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/journal/clock_in_search.h"
#include "ferrow/journal/events.h"

namespace ferrow {

struct Punch {
  // A punch of the number typed, on employee.dat as just opened; nothing found yet.
  Punch(std::string typed, EmployeeFile employee_file);

  // Takes the record the lookup read into `record` at `index`: notes its open clock-in and
  // decodes the employee.
  void Found(std::size_t index);

  std::string typed_number;      // as typed, matched again when the file is replaced
  EmployeeFile file;             // employee.dat, open while the punch lasts
  std::size_t record_index = 0;  // where the employee is in `file`
  Record record{};               // as the lookup read it, stamped; once saved, as written
  ClockInFields seen_clock_in;   // the open clock-in as the lookup read it
  DecodedEmployee employee;      // decoded from `record` by the lookup
  std::string full_name;         // first, a space, last
  ClockReading moment;           // what the punch is stamped with
  int zone = 0;                  // the zone clocked in to (1..10), once chosen
  // Where the journal dates the open clock-in, once searched (journal on, employee clocked in).
  std::optional<ClockInSearchResult> clock_in_event;
};

// What a punch changes in a record: applied first to the punch's own copy for the texts the
// employee sees, and again, under the record's lock, to a copy read afresh from the file.
struct ClockInChange {
  int day;  // the work day of the clock-in, which must have a free slot for its clock-out
  std::uint8_t zone, hour, hundredths;
};
struct ClockOutChange {
  int day;
  std::uint8_t hour, hundredths;
};

// A forgotten clock-out: nothing filed for the open clock-in, which is cleared, and the
// employee clocked in now (`clock_in`), unless the chooser was cancelled.
struct MissedClockOutChange {
  MissedClockOutEvent event;
  std::optional<ClockInChange> clock_in;
};

// The bytes a change writes, in the order they are written: every prefix of the writes leaves
// a record that loses no shift.
using WriteSteps = std::vector<RecordRange>;

// Stamps the change into `record`; the write steps, or nullopt when it cannot be filed (its
// work day has no free slot).
std::optional<WriteSteps> Apply(const ClockInChange& change, Record& record);
std::optional<WriteSteps> Apply(const ClockOutChange& change, Record& record);
// The forgotten clock-in cleared (the clock-in that follows is a change of its own).
WriteSteps Apply(const MissedClockOutChange& change, Record& record);

}  // namespace ferrow
