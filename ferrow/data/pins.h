// The employees' PINs: the file `pins` in the data directory, one line per employee with a PIN,
// the employee number as the station reads it (UTF-8), a tab, and the PIN's Argon2id hash in
// libsodium's string form (which holds its salt and limits). A PIN itself is never stored. The
// file is replaced as a whole (written under a temporary name, flushed, renamed over the old
// one) with mode 0660, so that the stations' group can read it; the stations never write it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ferrow {

inline constexpr char kPinFileName[] = "pins";
inline constexpr std::size_t kShortestPin = 4;
inline constexpr std::size_t kLongestPin = 8;

// 4 to 8 digits.
bool IsValidPin(std::string_view pin);

// The Argon2id hash of a valid PIN, with limits that keep a check within a quarter of a second
// on a station; nullopt when the hash cannot be made (out of memory).
std::optional<std::string> HashPin(std::string_view pin);
// Whether `pin` is the one `hash` was made from.
bool PinMatches(const std::string& hash, std::string_view pin);

// Zeroes every byte of a typed PIN's buffer when it goes out of scope (sodium_memzero, which the
// compiler cannot leave out as a dead store) and leaves the text empty, so that the PIN does not
// stay in memory once it has been checked or hashed.
//
//   std::optional<std::string> typed = panel.ReadPin(timeout);
//   const PinWipe wipe(typed);
class PinWipe {
 public:
  explicit PinWipe(std::string& pin) : pin_(&pin) {}
  explicit PinWipe(std::optional<std::string>& pin) : pin_(pin ? &*pin : nullptr) {}
  ~PinWipe();
  PinWipe(const PinWipe&) = delete;
  PinWipe& operator=(const PinWipe&) = delete;

 private:
  std::string* pin_;
};

// Employee number to hash.
using PinTable = std::map<std::string, std::string>;

// The table in `file`; an empty one when there is no file. Throws std::runtime_error (naming the
// file and the line) when it cannot be read or a line is not a number, a tab and a hash.
PinTable ReadPins(const std::filesystem::path& file);
// Replaces `file` as a whole with the table, mode 0660, keeping the old file's owner and group.
// Throws std::runtime_error when it cannot. A number holding a tab or a line end is refused.
void WritePins(const std::filesystem::path& file, const PinTable& table);

}  // namespace ferrow
