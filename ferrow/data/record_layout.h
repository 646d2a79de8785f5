// The layout of the station's two data files. employee.dat is a headerless sequence of fixed-size
// employee records; tcinit.dat holds the names of the ten zones (job types). Text fields are a
// length byte followed by `capacity` character bytes; only the first `length` belong to the value
// and the rest are carried along unchanged. The station keeps a record raw, changes a few bytes
// of it and writes the whole record back, so every byte it does not interpret survives.
// Decoding is bounds-safe on any input: a length byte over its field's capacity reads as the
// capacity, and bytes past the end of a short buffer are absent (texts end there, bytes read 0).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ferrow {

inline constexpr std::size_t kRecordSize = 22283;
inline constexpr std::size_t kZoneRecordSize = 1161;  // tcinit.dat, `tcbuf` of old descriptions
inline constexpr int kZoneCount = 10;
inline constexpr int kSlots = 10;  // punch slots per day, 0..9
inline constexpr int kDays = 366;  // days in the slot tables, 1..366
inline constexpr std::size_t kPunchPairSize = 5;

// One field of a file layout. `capacity` is the number of character bytes of a text field
// (its size is then capacity + 1, the length byte first); 0 for a field that is not text.
struct Field {
  std::string_view name;
  std::size_t offset;
  std::size_t size;
  std::size_t capacity;
};

// The employee record, field by field in file order.
namespace rec {
inline constexpr Field kFirst{"first", 0, 21, 20};
inline constexpr Field kLast{"last", 21, 21, 20};
inline constexpr Field kSsnum{"ssnum", 42, 13, 12};
inline constexpr Field kDob{"dob", 55, 11, 10};
inline constexpr Field kPhone{"phone", 66, 16, 15};
inline constexpr Field kEmpnumber{"empnumber", 82, 6, 5};
inline constexpr Field kStreet{"street", 88, 31, 30};
inline constexpr Field kCity{"city", 119, 21, 20};
inline constexpr Field kState{"state", 140, 3, 2};
inline constexpr Field kZip{"zip", 143, 11, 10};
inline constexpr Field kRate{"rate", 154, 60, 0};  // 10 values of 6 bytes
inline constexpr Field kFlag{"flag", 214, 10, 0};  // byte z - 1 permits zone z when it is 1
inline constexpr Field kDead{"dead", 224, 1, 0};
inline constexpr Field kStatus{"status", 225, 1, 0};  // 0 clocked out, otherwise clocked in
inline constexpr Field kZone{"zone", 226, 1, 0};      // zone of the open clock-in
// The open clock-in time: hundredths first, then the hour (a punch pair has the reverse).
inline constexpr Field kTimeinHundredths{"timein hundredths", 227, 1, 0};
inline constexpr Field kTimeinHour{"timein hour", 228, 1, 0};
inline constexpr Field kTimeout{"timeout", 229, 2, 0};
inline constexpr Field kBudget{"budget", 231, 60, 0};  // 10 values of 6 bytes
// Products in size_t: the table sizes are ints, the field sizes are byte counts.
inline constexpr Field kTime{"time", 291, std::size_t{kSlots} * kDays* kPunchPairSize, 0};
inline constexpr Field kTimezone{"timezone", 18591, std::size_t{kSlots} * kDays, 0};
inline constexpr Field kReserved{"reserved", 22251, 32, 0};

inline constexpr Field kLayout[] = {
    kFirst,      kLast,    kSsnum,  kDob,  kPhone,    kEmpnumber, kStreet, kCity,
    kState,      kZip,     kRate,   kFlag, kDead,     kStatus,    kZone,   kTimeinHundredths,
    kTimeinHour, kTimeout, kBudget, kTime, kTimezone, kReserved,
};

// The bytes of one punch pair (an entry of `time`): a length byte of 4, then in and out times.
inline constexpr std::size_t kPairLength = 0;
inline constexpr std::size_t kPairInHour = 1;
inline constexpr std::size_t kPairInHundredths = 2;
inline constexpr std::size_t kPairOutHour = 3;
inline constexpr std::size_t kPairOutHundredths = 4;
inline constexpr std::uint8_t kPairLengthValue = 4;

consteval bool LayoutIsContiguous() {
  std::size_t end = 0;
  for (const Field& f : kLayout) {
    if (f.offset != end) return false;
    if (f.capacity != 0 && f.size != f.capacity + 1) return false;
    end += f.size;
  }
  return end == kRecordSize;
}
static_assert(LayoutIsContiguous(), "the record fields must tile the record exactly");
}  // namespace rec

// Offset in the record of the punch pair / pair zone of slot s (0..9) on day d (1..366).
std::size_t PunchPairOffset(int slot, int day);
std::size_t PairZoneOffset(int slot, int day);

// A pair-zone byte of 0 or 255 marks its slot as free.
bool PairZoneIsFree(std::uint8_t zone);

// A removed employee's record (a tombstone) stays in place with its names and punches until the
// file is compacted. Removal writes the number's length byte 0 first, so that from that byte on
// no lookup finds the record, and then the dead byte kDeadMark. A record whose number is empty
// counts as removed, so a removal cut short between the two bytes has removed the employee too.
inline constexpr std::uint8_t kDeadMark = 1;
bool IsRemoved(std::span<const std::uint8_t> record);

using Record = std::array<std::uint8_t, kRecordSize>;
using ZoneRecord = std::array<std::uint8_t, kZoneRecordSize>;

// The data files' names in the data directory.
inline constexpr std::string_view kEmployeeFileName = "employee.dat";
inline constexpr std::string_view kZoneFileName = "tcinit.dat";

// How the number comparison folds a byte: a-z as A-Z, every other byte as itself.
unsigned char FoldCase(unsigned char c);

// Whether the typed text is the employee number held in `number_field` (the record's 6-byte
// empnumber field: length byte, then five characters). The typed text must equal the number's
// first L characters (L the length byte, capped at 5), letters a-z and A-Z compared without
// case and every other byte only with itself. A number of length 0 never matches, nor does a
// typed text longer than five characters.
bool NumberMatches(std::string_view typed, std::span<const std::uint8_t> number_field);

// The first slot of `day` (1..366) whose pair zone marks it free; nullopt when all ten are used.
std::optional<int> FirstFreeSlot(std::span<const std::uint8_t, kRecordSize> record, int day);

// A shift as a punch pair files it: clock-in and clock-out, each an hour and hundredths of it.
struct PunchPair {
  std::uint8_t in_hour = 0;
  std::uint8_t in_hundredths = 0;
  std::uint8_t out_hour = 0;
  std::uint8_t out_hundredths = 0;
};

// Writes `pair` (its length byte first) into slot s of day d, and `zone` into the slot's pair
// zone, which marks the slot used.
void WritePunchPair(std::span<std::uint8_t, kRecordSize> record, int slot, int day,
                    const PunchPair& pair, std::uint8_t zone);

// The open clock-in: bytes 225..228 (status, zone, then the time: hundredths, hour).
inline constexpr std::size_t kClockInOffset = rec::kStatus.offset;
inline constexpr std::size_t kClockInSize = 4;
static_assert(rec::kZone.offset == kClockInOffset + 1 &&
              rec::kTimeinHundredths.offset == kClockInOffset + 2 &&
              rec::kTimeinHour.offset == kClockInOffset + 3);
inline constexpr std::uint8_t kStatusClockedIn = 1;  // the status byte of an open clock-in

// A record's clock-in, bytes 225..228: the zone and the time stamped, and the status byte
// (kStatusClockedIn while open, 0 once clocked out). The one shape of an open clock-in: what
// WriteClockIn stamps and ReadClockIn reads back as stored.
struct ClockInFields {
  std::uint8_t zone = 0;
  std::uint8_t hour = 0;
  std::uint8_t hundredths = 0;
  std::uint8_t status = kStatusClockedIn;
  bool IsOpen() const { return status != 0; }
  bool operator==(const ClockInFields&) const = default;
};

// The clock-in bytes of a record as stored, whatever they hold.
ClockInFields ReadClockIn(std::span<const std::uint8_t, kRecordSize> record);

// Opens a clock-in: status kStatusClockedIn, its zone and time.
void WriteClockIn(std::span<std::uint8_t, kRecordSize> record, const ClockInFields& in);

// Clears the open clock-in: status, zone and time all 0.
void ClearClockIn(std::span<std::uint8_t, kRecordSize> record);

// The fields of an employee record the station decodes (`entry` in old descriptions of the
// file). `empnumber` holds the five number bytes whatever the length byte says.
struct DecodedEmployee {
  std::string first;
  std::string last;
  std::string empnumber;
  std::array<std::uint8_t, kZoneCount> flag{};
  std::uint8_t status = 0;
};

// The text of at most `count` bytes of `bytes` from `start` on, as a zero-terminated text holds
// them: it ends at the first zero byte, and bytes past the end of `bytes` are absent.
std::string ZeroTerminatedText(std::span<const std::uint8_t> bytes, std::size_t start,
                               std::size_t count);

// The length byte of a text field, read as the capacity when it is larger (0 when absent).
std::size_t TextLength(std::span<const std::uint8_t> bytes, const Field& field);

// The value of a text field.
std::string DecodeText(std::span<const std::uint8_t> bytes, const Field& field);

// Stores `text` as the value of a text field: its length byte and first characters; the bytes
// after them stay as they were. False (and nothing changed) when the text exceeds the capacity.
bool EncodeText(std::span<std::uint8_t> bytes, const Field& field, std::string_view text);

// The byte at `offset`, 0 when the buffer is shorter.
std::uint8_t ByteAt(std::span<const std::uint8_t> bytes, std::size_t offset);

DecodedEmployee DecodeEmployee(std::span<const std::uint8_t> record);

}  // namespace ferrow
