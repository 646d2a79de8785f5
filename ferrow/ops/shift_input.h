// What the shift corrections (shift add, change, delete) share: the work day, slot, times and
// zone as a supervisor types them, checked before any file is touched, and the result they
// report. A pair is written and read here as the station files it: a length byte of 4, the in
// and out times in hundredths of the hour, and its pair zone, which marks the slot used.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ferrow/data/calendar.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/journal/events.h"
#include "ferrow/journal/journal_log.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

// The work day a shift is booked on: its full date and its day number (1..365).
struct ShiftDate {
  admin::Date date;
  int day = 0;
};

// --date: "YYYY-MM-DD", or "MM-DD" for the latest such date on or before today; not after today
// and at most a year back (an earlier date's day number now holds a later date's shifts).
ShiftDate ParseShiftDate(std::string_view text, const ClockReading& now);

// --in, --out: "HH:MM" as the time the station stores for that minute; bad usage naming
// `option` otherwise.
StoredClock ParseShiftTime(std::string_view text, std::string_view option);

// --slot: 0 to 9, as show lists it.
int ParseSlot(std::string_view text);

// --zone: 1 to 10 when given.
std::optional<int> ParseShiftZone(const std::optional<std::string>& text);

// The zone of a new pair: the one given, or else the one zone the employee may clock in to;
// refused when they may clock in to several (or none) and none is given.
int NewPairZone(const Record& record, const std::optional<int>& zone, const std::string& who);

// Refuses a pair of no length, and one longer than 16 hours unless `force`.
void CheckShiftLength(const std::string& who, const ShiftPair& pair, bool force);

// Writes the pair into the slot and marks the slot used.
void WriteShift(Record& record, int slot, int day, const ShiftPair& pair);

// The hundredths a pair counts; 0 for one the station cannot have written.
int ShiftHundredths(const ShiftPair& pair);

// "HH:MM to HH:MM, zone Z".
std::string ShiftText(const ShiftPair& pair);

struct ShiftResult : Reported {
  std::string number;  // code page 437
  std::string date;    // "2026-12-21"
  int day = 0;
  int slot = 0;
  std::optional<ShiftPair> old_pair;  // none for an added shift
  std::optional<ShiftPair> new_pair;  // none for a deleted one
  std::optional<std::string> resolves;
};

// The event's work day for a result.
ShiftDay ShiftDayOf(const ShiftResult& result);

// The filed shift that shift change and delete name: whose, on which work day, in which slot.
struct ShiftTarget {
  std::string number;  // code page 437
  ShiftDate date;
  int slot = 0;
  std::string who;  // the employee as messages name them
};

// The number as typed (UTF-8), then --date and --slot, read in that order as ParseShiftDate
// and ParseSlot read them, before any file is touched.
ShiftTarget ParseShiftTarget(std::string_view number, std::string_view date, std::string_view slot,
                             const ClockReading& now);

// A result about the target: its number, date, day and slot.
ShiftResult ResultAbout(const ShiftTarget& target);

// The target's pair as the record holds it (a damaged one too); refused when its slot is free.
ShiftPair UsedShift(const Record& record, const ShiftTarget& target);

}  // namespace ferrow::ops
