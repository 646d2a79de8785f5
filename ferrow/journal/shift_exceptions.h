// What needs a supervisor, as the journal tells it: each missed clock-out a station found (the
// `missed-clock-out` events no dismissal or `shift add --resolves` settled), the clock-in each
// record's open clock-in began with (for one open longer than the longest shift), and each
// filed pair whose clock-out event came more than the longest shift after its clock-in event
// (a forgotten clock-out filed as a short shift) and that no correction or dismissal has
// settled since. An exception is named by the event that raised it: "WRITER:SEQ", its journal
// file's name without ".jsonl" and its seq there. Changes whose `failed` event follows them
// count nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ferrow/journal/journal_log.h"

namespace ferrow::admin {

// "front:42" for the line of seq 42 in journal/front.jsonl.
std::string ExceptionId(const std::filesystem::path& file, std::uint64_t seq);

// A missed-clock-out event not settled.
struct MissedClockOut {
  std::string id;
  std::string station;  // its `by`
  EventSubject subject;
  EventTime at;  // when the station found it
  MissedClockOutEvent event;
};

// The clock-in event of a record's open clock-in, as the journal last saw it.
struct JournaledClockIn {
  std::string id;
  std::string station;
  std::string number;
  EventTime at;
  ClockInEvent event;
};

// A filed pair far longer in real time than on the clock.
struct LongPair {
  std::string id;  // of its clock-out event
  std::string number;
  std::size_t record = 0;
  int day = 0;
  int slot = 0;
  ShiftPair pair;
  EventTime clock_in_at;
  EventTime clock_out_at;
  int hundredths = 0;  // between the two events
};

struct ShiftExceptions {
  std::vector<MissedClockOut> missed;                 // in time order
  std::map<std::size_t, JournaledClockIn> clock_ins;  // by record: still open by the journal
  std::vector<LongPair> long_pairs;                   // by record, day, slot
  std::vector<std::string> settled;                   // every id dismissed or resolved
  std::vector<LogFault> faults;
};

// Reads every journal file of `data_dir`. `longest_shift` in hundredths; 0 finds no long pair.
ShiftExceptions ScanShiftExceptions(const std::filesystem::path& data_dir, int longest_shift);

// The hundredths between two instants, rounded down.
int HundredthsBetween(const EventTime& from, std::int64_t to_utc_seconds);

}  // namespace ferrow::admin
