// ferrow-admin's access to the station's two data files in one data directory. A whole record is
// read under a shared lock of its range, a number field (to find an employee) without one, as
// the station's lookup reads it; writes take the station's exclusive record lock (the whole file
// when records are added or removed), so that the tool can work while stations punch. Every write
// is flushed to the disk before the command reports success. A command refuses to write an employee
// file that is not a whole number of records; reads leave the partial tail out with a warning.
// Failures are thrown as AdminError, whose message names the file and what is wrong.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ferrow/punch.h"
#include "ferrow/records.h"

namespace ferrow::admin {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The zone names end here; a shorter zone-name file leaves names out.
inline constexpr std::size_t kTcinitNamesEnd = 231;

// A refusal or failure that ends a command, with its exit code (kExitFailed or kExitUsage).
class AdminError : public std::runtime_error {
 public:
  AdminError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

[[noreturn]] void Fail(const std::string& message);
[[noreturn]] void BadUsage(const std::string& message);

// "FILE: WHAT", and "FILE: WHAT: REASON" with the system's reason.
std::string FileMessage(const std::filesystem::path& file, std::string_view what);
std::string FileMessage(const std::filesystem::path& file, std::string_view what,
                        const std::error_code& ec);

struct DataDir {
  std::filesystem::path dir;
  std::filesystem::path employee() const { return dir / kEmployeeFileName; }
  std::filesystem::path tcinit() const { return dir / kZoneFileName; }
};

using RecordVisitor = std::function<void(std::size_t k, const Record& record)>;
// Sees the employee-number field (length byte and five characters) of record k.
using NumberVisitor =
    std::function<void(std::size_t k, std::span<const std::uint8_t> number_field)>;

// Reads every whole record of the employee file in file order. A partial tail is left out,
// with a warning on `warn` unless it is null; the result tells its size.
RecordCount ScanRecords(const std::filesystem::path& file, std::ostream* warn,
                        const RecordVisitor& visit);

// Reads only the employee-number field of every whole record, as the station's lookup does, so
// that finding one employee does not read the whole file. Warns about a partial tail as
// ScanRecords does.
RecordCount ScanNumbers(const std::filesystem::path& file, std::ostream* warn,
                        const NumberVisitor& visit);

// Reads record k whole, under a shared lock of its range.
Record ReadOneRecord(const std::filesystem::path& file, std::size_t k);

// Reads record k afresh under its exclusive lock, lets `change` modify it and writes it back.
// `change` throws AdminError to leave the record as it was.
void ModifyRecord(const std::filesystem::path& file, std::size_t k,
                  const std::function<void(Record&)>& change);

// Under the whole-file lock: `check` sees every record's number field (and throws to refuse),
// then `record` becomes the new last record.
void AppendRecord(const std::filesystem::path& file, const Record& record,
                  const NumberVisitor& check);

// Under the whole-file lock: `check` sees record k afresh (and throws to refuse), then the
// record is removed and the later ones move down by one.
void RemoveRecord(const std::filesystem::path& file, std::size_t k,
                  const std::function<void(const Record&)>& check);

// Makes the employee file empty: a new file, or with `replace` an existing one cut to nothing
// under the whole-file lock.
void CreateEmployeeFile(const std::filesystem::path& file, bool replace);

// Replaces the zone-name file as a whole (a new file renamed into place, so that a station
// never reads half of it).
void WriteTcinitFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// The whole zone-name file.
std::vector<std::uint8_t> ReadTcinitFile(const std::filesystem::path& file);

// Stores one field's bytes at its place in the zone-name file, changing no other byte; a file
// too short to hold the field is first lengthened with zero bytes to kTcbufSize.
void WriteTcinitField(const std::filesystem::path& file, const Field& field,
                      std::span<const std::uint8_t> field_bytes);

}  // namespace ferrow::admin
