// Employee records for tests and benchmarks, built field by field through the record layout
// (never at offsets of their own), and employee files made of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "ferrow/data/record_layout.h"
#include "tests/support/scratch_dir.h"

namespace ferrow {

using ZoneFlags = std::array<std::uint8_t, kZoneCount>;

// Flag bytes with the given zones (1..10) set to `value` and every other 0. A flag of 1
// permits the zone; 2..255 leave it to the job-type chooser.
ZoneFlags FlagsFor(std::initializer_list<int> zones, std::uint8_t value = 1);

// Starts from a record's bytes and sets fields on it. Each setter changes only its own field's
// bytes; a text too long for its field throws std::invalid_argument (a fault of the test).
class RecordBuilder {
 public:
  // Every byte 0: empty texts, no zone permitted, clocked out, every slot free.
  RecordBuilder() = default;
  // The bytes of `from`, to change a few fields of a record a test already has.
  explicit RecordBuilder(const Record& from) : record_(from) {}
  // Every byte from a generator seeded with `seed`, so that a stray write shows wherever it
  // falls; the same seed gives the same record.
  static RecordBuilder Random(unsigned seed);
  // Byte i is i * 7 + seed * 13, each text's length byte brought within its capacity.
  static RecordBuilder Pattern(unsigned seed);

  // Brings each text's length byte within its field's capacity (as the remainder of a division
  // by capacity + 1), so that whatever bytes a record started from, its texts decode.
  RecordBuilder& TextLengthsWithinCapacity();

  RecordBuilder& Text(const Field& field, std::string_view text);
  RecordBuilder& Number(std::string_view number) { return Text(rec::kEmpnumber, number); }
  RecordBuilder& Name(std::string_view first, std::string_view last);
  RecordBuilder& Flags(const ZoneFlags& flags);
  // Permits exactly these zones.
  RecordBuilder& Zones(std::initializer_list<int> zones) { return Flags(FlagsFor(zones)); }
  RecordBuilder& ClockedIn(const ClockInFields& in);
  RecordBuilder& ClockedOut();
  // Every pair zone 0: every slot of every day free.
  RecordBuilder& SlotsFree();
  // Every pair zone 0 or 255 at random (both mean free), drawn on from Random's generator.
  RecordBuilder& SlotsFreeAtRandom();
  RecordBuilder& Pair(int slot, int day, const PunchPair& pair, std::uint8_t zone);
  // As a removal leaves the record: the number's length byte 0, then the dead byte kDeadMark.
  RecordBuilder& Removed();

  Record Build() const { return record_; }

 private:
  Record record_{};
  std::mt19937 gen_;
};

// The bytes of an employee file holding `records` in order.
Bytes EmployeeFileBytes(const std::vector<Record>& records);
void WriteEmployeeFile(const std::filesystem::path& path, const std::vector<Record>& records);

// Record k (from 0) of an employee file's bytes, or of the file at `path`; throws
// std::out_of_range when the file holds no whole record k.
Record RecordInBytes(std::span<const std::uint8_t> file, std::size_t k);
Record RecordInFile(const std::filesystem::path& path, std::size_t k);

// Writes `record` over record k of the employee file at `path` (which must hold it), every other
// byte as it was: a plain rewrite of the whole file, without the employee file's locks.
void ReplaceRecordInFile(const std::filesystem::path& path, std::size_t k, const Record& record);

// The offsets at which two records differ.
std::set<std::size_t> ChangedOffsets(const Record& before, const Record& after);

}  // namespace ferrow
