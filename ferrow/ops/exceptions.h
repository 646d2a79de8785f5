// What needs a supervisor (exceptions): each missed clock-out a station found and no one has
// settled, and each clock-in open now for longer than the longest shift; and the one unit that
// finds an exception by its id for the commands that settle it (exceptions dismiss, shift add
// --resolves). Only the journal knows them: with it off the list is empty.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ferrow/journal/events.h"
#include "ferrow/journal/shift_exceptions.h"
#include "ferrow/ops/operation.h"
#include "ferrow/ops/record_check.h"

namespace ferrow::ops {

// The longest shift in hours unless --max-shift gives another; 0 finds nothing too long.
inline constexpr double kDefaultMaxShiftHours = 16;

// --max-shift HOURS (fractions allowed, 0 to a year) in hundredths; bad usage otherwise.
int LongestShiftHundredths(double hours);

inline constexpr std::string_view kMissedClockOutKind = "missed-clock-out";
inline constexpr std::string_view kOpenKind = "open";
inline constexpr std::string_view kLongShiftKind = "long-shift";

struct ExceptionRow {
  std::string id;      // "front:42"
  std::string kind;    // kMissedClockOutKind, kOpenKind (or kLongShiftKind, only to settle)
  std::string number;  // UTF-8
  std::string name;    // the record's who holds the number now; empty when none does
  std::optional<std::string> clock_in_date;  // "2026-12-21"; none when the journal lost it
  StoredClock clock_in;
  int zone = 0;
  std::string station;
  std::optional<double> hours_open;  // as the station found it, or until now
};

struct ExceptionsResult : Reported {
  bool journal_on = false;
  std::vector<ExceptionRow> rows;  // the missed clock-outs in time order, then the open ones
};

Outcome<ExceptionsResult> ListExceptions(const Context& context, double max_shift_hours);

// The unsettled exception `id` among `exceptions`, with the long pairs check names too; refused
// (naming the id) when none is.
ExceptionRow FindException(Operation& op, const admin::ShiftExceptions& exceptions,
                           std::string_view id, int longest_shift);

// What check and verify name of it: each filed pair whose clock-out event came more than the
// longest shift after its clock-in event (the file still holding it, nothing settling it), and
// each clock-in open longer than that; nothing when the journal is off or `longest_shift` is 0.
// `named_pairs`: also the pairs longer than 16 hours on the clock, which the record check
// names by themselves.
std::vector<admin::Finding> ShiftLengthFindings(Operation& op, int longest_shift, bool named_pairs);

// Refuses when the journal is off, naming what needs it.
void RequireJournal(const Operation& op, const std::string& what);

// Refuses a --resolves that names no unsettled missed clock-out of this employee (`number` as
// stored, code page 437).
void CheckResolves(Operation& op, const std::string& id, const std::string& number);

}  // namespace ferrow::ops
