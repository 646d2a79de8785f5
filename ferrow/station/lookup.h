// The station's lookup of a typed employee number in employee.dat: the first record in file
// order that holds the number, read from the file as it is on disk at that moment.
//
// A scan reads only the number field of each record, from the first record on, with many
// reads in flight (see read_queue.h), and checks the fields in file order as they arrive. On
// the way it remembers, in a few bytes per record, which number each record held; the next
// lookup of a number seen before reads the remembered record first and takes it when it still
// holds the number, so a known employee costs one read whatever the size of the file. When it
// no longer does, or the number was never seen, the lookup scans.
//
// When the file holds one number twice, the lookup takes the record it remembers: the first
// in file order when a scan last passed both. A record changed to that number in front of the
// remembered one is taken once a later scan has passed it (a lookup of a number not seen, say).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "ferrow/data/employee_file.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/station/read_queue.h"

namespace ferrow {

enum class LookupStatus { kFound, kNotFound, kReadError };

struct LookupResult {
  LookupStatus status = LookupStatus::kNotFound;
  std::size_t index = 0;  // the record found
  std::error_code error;  // of a failed read
};

using NumberField = std::array<std::uint8_t, rec::kEmpnumber.size>;

// Which number each record of one employee file held when it was last read: a 32-bit digest
// of the number per record, 0 for a record not read or holding no number.
class NumberMemory {
 public:
  // Forgets everything when `file` (its fstat) is not the file last followed (a new file was
  // renamed over it) or is shorter than it was (records were moved down).
  void Follow(const struct stat& file);

  // Notes what record k holds now; true when that differs from what was remembered.
  bool Learn(std::size_t k, std::span<const std::uint8_t> number_field);

  // The first record from `from` on that was seen holding a number with the digest of
  // `typed` (nullopt: none, or the typed text cannot be a number).
  std::optional<std::size_t> Candidate(std::string_view typed, std::size_t from) const;

  void Reserve(std::size_t records) { digests_.reserve(records); }

 private:
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t size_ = 0;
  std::vector<std::uint32_t> digests_;
};

// Number-field reads a scan keeps in flight: on a drive with a round trip of 200 us, 512 make
// a missed lookup in 10,000 employees about 0.4 of reading the whole file, 128 about 0.8
// (bench/lookup_fuse_bench.cpp).
inline constexpr std::size_t kLookupDepth = 512;

struct LookupOptions {
  std::size_t depth = kLookupDepth;
  bool allow_io_uring = true;  // false: the thread reads even where io_uring works
  bool read_cached = true;     // false: every field through the queue, cached or not
};

class EmployeeLookup {
 public:
  explicit EmployeeLookup(LookupOptions options = {});

  // The first record of `file` in file order holding `typed`, read whole into `record`. A record
  // cut short by the end of the file is never found; a failed read is kReadError.
  LookupResult Find(const EmployeeFile& file, std::string_view typed, Record& record);

  ReadMethod Method() const { return queue_->Method(); }

 private:
  // A record in flight: its number field and the read's result once finished.
  struct Slot {
    NumberField field{};
    ByteRead result;
    bool finished = false;
  };

  // The remembered record for `typed`, when it still holds the number (nullopt: scan).
  std::optional<LookupResult> FindRemembered(const EmployeeFile& file, std::string_view typed,
                                             Record& record);
  LookupResult Scan(const EmployeeFile& file, std::string_view typed, Record& record);
  // Reads record k's field into `slot` when the page cache holds it, without waiting; false
  // leaves it to the queue (and clears `try_cached` when the file system refuses such reads).
  bool ReadCached(const EmployeeFile& file, std::size_t k, Slot& slot, bool& try_cached);
  // Collects one finished read from the queue.
  void Collect();
  // Puts the result of record k's read into its slot and notes the number it shows.
  void Finish(std::size_t k, Slot& slot, const ByteRead& result);
  // What the number field of record k (read into `slot`) decides, nullopt: scan on.
  std::optional<LookupResult> Check(const EmployeeFile& file, std::string_view typed,
                                    Record& record, std::size_t k, const Slot& slot);

  std::unique_ptr<ReadQueue> queue_;
  bool read_cached_;
  NumberMemory memory_;
  std::vector<Slot> slots_;      // record k's field in slots_[k % depth]
  std::size_t outstanding_ = 0;  // reads started and not yet collected
};

}  // namespace ferrow
