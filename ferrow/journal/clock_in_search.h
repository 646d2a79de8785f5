// When an open clock-in began, found from the end of the journal: the record keeps only the time
// of day of a clock-in, the station's clock-in event keeps its date. The search reads each
// journal file of journal/ (every station's, the clock-in may have been made at another) from
// its end backwards, a chunk at a time, newest line first, and stops in a file as soon as what it
// reads can no longer change the answer: the clock-in is found in that file, or the lines have
// become older than a clock-in already found in another file, or older than the horizon. So a
// clock-out a few hours after its clock-in reads a few kilobytes of each file, never a year of
// journal.
//
//   OpenClockIn open{"E17", 4, 3, {8, 8}};       // number, record, zone, time as stored
//   auto found = FindClockInEvent(data_dir, open, {.horizon_utc = now - 7 * 86400});
//   if (found.found == ClockInFound::kFound) ...found.at.local is the clock-in's date and time
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "ferrow/data/calendar.h"
#include "ferrow/journal/events.h"

namespace ferrow {

// How far back the station looks for the event of an open clock-in.
inline constexpr int kClockInSearchDays = 7;
inline constexpr std::int64_t kSecondsPerDay = 86400;

// The instant (seconds since 1970 UTC) of a clock reading with its UTC offset.
std::int64_t UtcSeconds(const ClockReading& reading);

// Reads one file backwards from its end, a whole line at a time, newest first. A last line
// without its line end (a write under way, or cut short) is left out. The chunks grow as the
// reading goes further back, so that a long way back costs few read requests.
class BackwardLineReader {
 public:
  explicit BackwardLineReader(const std::filesystem::path& file);
  ~BackwardLineReader();
  BackwardLineReader(const BackwardLineReader&) = delete;
  BackwardLineReader& operator=(const BackwardLineReader&) = delete;

  // The line before the one returned last; false at the file's beginning or on a read error.
  bool Previous(std::string& line);
  std::error_code Error() const { return error_; }
  // Bytes read from the file so far.
  std::uint64_t BytesRead() const { return bytes_read_; }

 private:
  bool ReadChunk();

  int fd_ = -1;
  std::error_code error_;
  std::uint64_t start_ = 0;    // file offset of buffer_'s first byte
  std::string buffer_;         // bytes read and not yet handed out
  std::size_t chunk_ = 0;      // the next chunk's size
  bool dropped_tail_ = false;  // the unfinished last line has been left out
  std::uint64_t bytes_read_ = 0;
};

// An open clock-in as the record holds it, and whose event is looked for.
struct OpenClockIn {
  std::string number;  // UTF-8, as events carry it
  std::size_t record = 0;
  int zone = 0;
  StoredClock in;
};

enum class ClockInFound {
  kFound,          // its event, the latest of its kind
  kBeyondHorizon,  // not found, and the journal reaches back past the horizon: older than it
  kNotFound,       // not in the journal (it began later, or another program wrote it)
};

struct ClockInSearchResult {
  ClockInFound found = ClockInFound::kNotFound;
  EventTime at;  // of the event found
};

struct ClockInSearchOptions {
  // Lines older than this instant are not read; nullopt reads every file to its beginning.
  std::optional<std::int64_t> horizon_utc;
  // Read first (a station's own file, where its clock-ins usually are).
  std::optional<std::filesystem::path> first_file;
};

// What the search did, for benchmarks and tests.
struct ClockInSearchCost {
  std::size_t files = 0;
  std::uint64_t bytes_read = 0;
};

// For each open clock-in, the latest `clock-in` event of its number and record whose zone and
// time are its own, in every journal file of `data_dir` (none when the journal is off). A file
// that cannot be read is left out and its error given in `error`.
std::vector<ClockInSearchResult> FindClockInEvents(const std::filesystem::path& data_dir,
                                                   std::span<const OpenClockIn> open,
                                                   const ClockInSearchOptions& options,
                                                   std::error_code& error,
                                                   ClockInSearchCost* cost = nullptr);

// The same for one open clock-in.
ClockInSearchResult FindClockInEvent(const std::filesystem::path& data_dir, const OpenClockIn& open,
                                     const ClockInSearchOptions& options, std::error_code& error,
                                     ClockInSearchCost* cost = nullptr);

}  // namespace ferrow
