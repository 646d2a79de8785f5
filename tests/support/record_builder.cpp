/*
 * Builds employee records in memory and packs them into files in which record k starts at byte k *
 * kRecordSize. The setters write to one shared record buffer and return the builder, so calls
 * chain and a later one overwrites what an earlier one put in the same bytes; Build hands out a
 * copy. The file helpers work on the whole file as a byte vector, and a record's presence is
 * checked before it is copied out or replaced.
 */
#include "tests/support/record_builder.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ferrow {
namespace {

void RequireRecord(std::size_t file_size, std::size_t k) {
  // Record k needs k + 1 whole records: k = 2 takes 3 * kRecordSize bytes, and a partial record at
  // the end does not count.
  if (file_size < (k + 1) * kRecordSize)
    throw std::out_of_range("the file holds " + std::to_string(file_size) +
                            " bytes, no whole record " + std::to_string(k));
}

}  // namespace

ZoneFlags FlagsFor(std::initializer_list<int> zones, std::uint8_t value) {
  ZoneFlags flags{};
  for (const int z : zones) {
    if (z < 1 || z > kZoneCount) throw std::invalid_argument("no zone " + std::to_string(z));
    flags[static_cast<std::size_t>(z - 1)] = value;
  }
  return flags;
}

RecordBuilder RecordBuilder::Random(unsigned seed) {
  RecordBuilder b;
  // The generator is returned inside the builder, so SlotsFreeAtRandom goes on from where these
  // bytes stopped.
  b.gen_.seed(seed);
  for (auto& byte : b.record_) byte = static_cast<std::uint8_t>(b.gen_());
  return b;
}

RecordBuilder RecordBuilder::Pattern(unsigned seed) {
  RecordBuilder b;
  // The cast keeps the low 8 bits: byte 40 with seed 1 is 280 + 13 = 293, stored as 37.
  for (std::size_t i = 0; i < b.record_.size(); ++i)
    b.record_[i] = static_cast<std::uint8_t>(i * 7 + seed * 13);
  b.TextLengthsWithinCapacity();
  return b;
}

RecordBuilder& RecordBuilder::TextLengthsWithinCapacity() {
  for (const Field& f : rec::kLayout) {
    // With a capacity of 15, a length byte of 200 becomes 200 % 16 = 8. Fields of capacity 0 are
    // passed over, as a remainder by 1 would zero their first byte.
    if (f.capacity != 0)
      record_[f.offset] = static_cast<std::uint8_t>(record_[f.offset] % (f.capacity + 1));
  }
  return *this;
}

RecordBuilder& RecordBuilder::Text(const Field& field, std::string_view text) {
  if (!EncodeText(record_, field, text))
    throw std::invalid_argument("too long for " + std::string(field.name) + ": " +
                                std::string(text));
  return *this;
}

RecordBuilder& RecordBuilder::Name(std::string_view first, std::string_view last) {
  return Text(rec::kFirst, first).Text(rec::kLast, last);
}

RecordBuilder& RecordBuilder::Flags(const ZoneFlags& flags) {
  std::copy(flags.begin(), flags.end(), record_.begin() + rec::kFlag.offset);
  return *this;
}

RecordBuilder& RecordBuilder::ClockedIn(const ClockInFields& in) {
  WriteClockIn(record_, in);
  return *this;
}

RecordBuilder& RecordBuilder::ClockedOut() {
  ClearClockIn(record_);
  return *this;
}

RecordBuilder& RecordBuilder::SlotsFree() {
  std::fill_n(record_.begin() + rec::kTimezone.offset, rec::kTimezone.size, std::uint8_t{0});
  return *this;
}

RecordBuilder& RecordBuilder::SlotsFreeAtRandom() {
  // One draw per byte, decided by its low bit. Without Random the generator has its default seed,
  // so the bytes are the same on each run.
  for (std::size_t i = 0; i < rec::kTimezone.size; ++i)
    record_[rec::kTimezone.offset + i] = (gen_() & 1) != 0 ? 255 : 0;
  return *this;
}

RecordBuilder& RecordBuilder::Pair(int slot, int day, const PunchPair& pair, std::uint8_t zone) {
  WritePunchPair(record_, slot, day, pair, zone);
  return *this;
}

RecordBuilder& RecordBuilder::Removed() {
  // Only the length byte is cleared; the number's characters stay behind it.
  record_[rec::kEmpnumber.offset] = 0;
  record_[rec::kDead.offset] = kDeadMark;
  return *this;
}

Bytes EmployeeFileBytes(const std::vector<Record>& records) {
  Bytes bytes;
  bytes.reserve(records.size() * kRecordSize);
  for (const Record& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

void WriteEmployeeFile(const std::filesystem::path& path, const std::vector<Record>& records) {
  WriteBytes(path, EmployeeFileBytes(records));
}

Record RecordInBytes(std::span<const std::uint8_t> file, std::size_t k) {
  RequireRecord(file.size(), k);
  Record r;
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(k * kRecordSize), kRecordSize, r.begin());
  return r;
}

Record RecordInFile(const std::filesystem::path& path, std::size_t k) {
  // The temporary bytes live until the call returns, and the record is a copy, so nothing points
  // into them afterwards.
  return RecordInBytes(ReadBytes(path), k);
}

void ReplaceRecordInFile(const std::filesystem::path& path, std::size_t k, const Record& record) {
  Bytes bytes = ReadBytes(path);
  // Checked before the copy, which has no bounds check of its own; on a throw the file is still
  // untouched.
  RequireRecord(bytes.size(), k);
  std::copy(record.begin(), record.end(),
            bytes.begin() + static_cast<std::ptrdiff_t>(k * kRecordSize));
  WriteBytes(path, bytes);
}

std::set<std::size_t> ChangedOffsets(const Record& before, const Record& after) {
  std::set<std::size_t> changed;
  for (std::size_t i = 0; i < kRecordSize; ++i)
    if (before[i] != after[i]) changed.insert(i);
  return changed;
}

}  // namespace ferrow
