// Journal files for tests and benchmarks, written fast: the lines a JournalWriter writes (same
// members, order and hash chain), but buffered and without an fsync per line, so that a test
// can have a hundred thousand events in a moment. The reader checks them like any others.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "ferrow/data/calendar.h"
#include "ferrow/journal/journal.h"

namespace ferrow::testing {

// A shift filed by a clock-out: its work day (a date), slot, in and out times (hour and
// hundredths as stored) and zone.
struct Shift {
  std::string work_day;  // YYYY-MM-DD
  int slot = 0;
  int in_hour = 0, in_hundredths = 0;
  int out_hour = 0, out_hundredths = 0;
  int zone = 1;
};

// The members of a clock-out event for this shift, as the station writes them (the work day as
// its day number).
nlohmann::ordered_json ClockOutMembers(const Shift& shift);

class JournalMaker {
 public:
  // Starts the file afresh.
  explicit JournalMaker(const std::filesystem::path& file);

  // Appends one event; returns its line.
  std::string Add(const ClockReading& at, std::string_view by, std::string_view event,
                  const EventSubject& subject, const nlohmann::ordered_json& members = {});
  std::int64_t seq() const { return seq_; }
  void Close() { out_.close(); }

 private:
  std::ofstream out_;
  std::int64_t seq_ = 0;
  std::string hash_{kGenesisHash};
};

}  // namespace ferrow::testing
