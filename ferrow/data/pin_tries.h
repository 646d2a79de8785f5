// The wrong PINs typed at every station: the file `pin-tries` in the data directory, one line
// per wrong PIN, the employee number as the pins file has it (UTF-8), a tab, and the moment in
// seconds since 1970-01-01 UTC. Every station appends to it, so that a number locked after too
// many wrong PINs is locked at every station. Appends go at the end under an exclusive lock of
// the whole file and are flushed before the station says "Wrong PIN"; reads take a shared lock.
// A line cut short by a crash is skipped, and the next append starts a line of its own, so a
// crash never makes a wrong PIN count for another number. Only the file's tail is read: a try
// older than the tries window no longer counts.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ferrow/data/calendar.h"

namespace ferrow {

inline constexpr char kPinTriesFileName[] = "pin-tries";
// This many wrong PINs for one number within the window lock the number for the lockout.
inline constexpr int kWrongPinsAllowed = 3;
inline constexpr std::chrono::seconds kWrongPinWindow{300};
inline constexpr std::chrono::seconds kPinLockout{300};

struct PinTry {
  std::string number;
  std::int64_t utc_seconds = 0;
  bool operator==(const PinTry&) const = default;
};

// The instant of a reading, in seconds since 1970-01-01 UTC.
std::int64_t UtcSecondsOf(const ClockReading& reading);

// When the lockout of `number` ends (seconds since 1970 UTC), given the wrong tries in any
// order: the latest end of kPinLockout after each kWrongPinsAllowed-th try within
// kWrongPinWindow; nullopt when that is not later than `now`.
std::optional<std::int64_t> LockedUntil(const std::vector<PinTry>& tries, std::string_view number,
                                        std::int64_t now);

class PinTries {
 public:
  explicit PinTries(const std::filesystem::path& data_dir);

  const std::filesystem::path& File() const { return file_; }

  // The tries at the end of the file, enough for every try of the window; none when there is
  // no file yet.
  std::vector<PinTry> Recent(std::error_code& ec) const;
  // Makes an empty file (mode 0660) when there is none, for stations that may write files in
  // the data directory but not create them.
  std::error_code Create() const;
  // Appends a wrong try, flushed; creates the file (mode 0660) when there is none.
  std::error_code RecordWrong(std::string_view number, std::int64_t utc_seconds) const;

 private:
  std::filesystem::path file_;
};

}  // namespace ferrow
