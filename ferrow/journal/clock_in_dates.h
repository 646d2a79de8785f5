// When an open clock-in began, with its date: the record keeps only the time of day, the
// stations' clock-in events in the journal keep the date too. Each journal file is read once
// through its JournalReader, kept open to go on from where the last read ended (the files only
// ever grow), so a page that asks every few seconds reads only the lines added meanwhile.
// Without a journal, or for a clock-in older than the journal, there is no answer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ferrow/journal/journal.h"

namespace ferrow::admin::web {

class ClockInDates {
 public:
  explicit ClockInDates(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

  // Reads what the journal files gained since the last call.
  void Refresh();

  // The instant (seconds since 1970 UTC) of the latest clock-in event of this employee number
  // when it stamped this stored time; nullopt when there is none.
  std::optional<std::int64_t> ClockedInAt(const std::string& number, int hour,
                                          int hundredths) const;
  // The same clock-in's time as its station's clock read it, with the date.
  std::optional<EventTime> ClockedInTime(const std::string& number, int hour, int hundredths) const;

 private:
  // The latest clock-in event of one employee number: its instant and the time it stamped.
  struct Latest {
    EventTime at;
    StoredClock in{-1, -1};
  };
  void ReadFrom(const std::filesystem::path& file, std::unique_ptr<JournalReader>& reader);
  void Take(const EventRead& read);

  std::filesystem::path data_dir_;
  mutable std::mutex mutex_;  // held only while a request reads or updates the maps
  std::map<std::filesystem::path, std::unique_ptr<JournalReader>> followed_;
  std::map<std::string, Latest> latest_;  // by employee number
};

}  // namespace ferrow::admin::web
