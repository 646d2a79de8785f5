// ferrow-admin's access to the station's two data files in one data directory. A whole record is
// read under a shared lock of its range, a number field (to find an employee) without one, as
// the station's lookup reads it; writes take the station's exclusive record lock (the whole file
// when a number may appear or the file changes length or is replaced), so that the tool can work
// while stations punch. No lock is waited for without end (LockWaits). Every write is flushed to
// the disk before the command reports success, and ordered so that a crash at any byte leaves
// each record as it was or as the command leaves it. A command refuses to write an employee file
// that is not a whole number of records (repair cuts the tail off); reads leave the partial tail
// out with a warning. Failures are thrown as AdminError, whose message names the file and what is
// wrong.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "ferrow/data/employee_file.h"
#include "ferrow/data/record_layout.h"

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
  int Code() const { return code_; }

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
  std::filesystem::path EmployeePath() const { return dir / kEmployeeFileName; }
  std::filesystem::path TcinitPath() const { return dir / kZoneFileName; }
};

// What a read says about a file it read anyway (a partial tail left out): one text each, without
// the program's name, for the caller to show.
using ReadWarnings = std::vector<std::string>;

using RecordVisitor = std::function<void(std::size_t k, const Record& record)>;
// Sees the employee-number field (length byte and five characters) of record k.
using NumberVisitor =
    std::function<void(std::size_t k, std::span<const std::uint8_t> number_field)>;
// Whether an employee-number field is the one sought (as the station's lookup decides).
using NumberMatch = std::function<bool(std::span<const std::uint8_t> number_field)>;

// A wait as told to the user: "30 s", "1.2 s".
std::string SecondsText(std::chrono::milliseconds ms);

// Hears that a command waits for a lock: "FILE: another program holds its lock; waiting up to
// 30 s", without the program's name.
using LockNotice = std::function<void(const std::string& notice)>;

// How long a command waits for a lock another program holds: after `notice` it says so to
// `tell` (when set), after `give_up` it fails with nothing changed.
struct LockWaits {
  std::chrono::milliseconds give_up = std::chrono::seconds(30);
  std::chrono::milliseconds notice = std::chrono::seconds(1);
  LockNotice tell;
};

// A new file written under a temporary name beside `file` (file + suffix), put in place only
// once complete, so that a crash or a full disk never leaves a half-made data file; removed
// again when destroyed before it was put in place.
class NewFile {
 public:
  NewFile(const std::filesystem::path& file, std::string_view suffix);
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&&) = delete;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  const std::filesystem::path& Path() const { return path_; }
  void Write(std::uint64_t offset, std::span<const std::uint8_t> bytes) const;
  // The owner, group and permissions of the file it replaces, so that the stations keep their
  // write access.
  void TakeOwnershipOf(int old_fd, const std::filesystem::path& old) const;
  // Likewise from the file at `old`, when there is one.
  void TakeOwnershipOf(const std::filesystem::path& old) const;
  // Exactly these permissions, whatever the umask made of them.
  void SetMode(mode_t mode) const;
  void Flush() const;
  void RenameOver(const std::filesystem::path& to);
  // Gives it the name `to` where no file has it (refused as "exists already" otherwise); the
  // temporary name goes when this object does.
  void LinkAs(const std::filesystem::path& to);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

struct FoundRecord {
  std::size_t k = 0;
  Record record{};
};

// The order in which a change's bytes reach the file (see Modify).
enum class WriteOrder {
  kPairsFirst,  // punch pairs, then pair zones, then the head (a pair filed, a clock-in cleared)
  kZonesFirst,  // pair zones, then punch pairs, then the head (a pair dropped: its slot free first)
  kOneWrite,    // one write from the first to the last changed byte (a pair changed whole)
};

// A change of one record, found by its number.
struct RecordChange {
  NumberMatch find;                                    // the first record it matches
  std::function<void(std::size_t k, Record&)> change;  // throws AdminError to refuse
  // When set, the change runs under the whole-file lock, after this has seen the number field of
  // every record (and thrown to refuse); `target` is the record to be changed.
  std::function<void(std::size_t target, std::size_t k, std::span<const std::uint8_t>)> check;
  // When set, runs first on the record read under its lock, and may write it (the journal's
  // finishing of a change a kill left unmade) before `change` sees it; throws to refuse.
  std::function<void(EmployeeFile& file, std::size_t k, Record&)> settle = nullptr;
  WriteOrder order = WriteOrder::kPairsFirst;
};

// employee.dat at one path. Every command opens it afresh. Each write is one try (ChangeTry): a
// try that takes a lock and finds that the path names another file now (compact renamed a new
// one over it) ends in StartOver with nothing written, and the caller runs the change again
// through the journal's change loop (JournaledChange::Tries), so that nothing is written into
// a replaced file.
class EmployeeStore {
 public:
  EmployeeStore(std::filesystem::path file, LockWaits waits)
      : file_(std::move(file)), waits_(std::move(waits)) {}
  const std::filesystem::path& Path() const { return file_; }

  // Reads every whole record in file order, each under a shared lock of its range. A partial
  // tail is left out, with a warning added to `warn` unless it is null; the result tells its
  // size.
  RecordCount Scan(ReadWarnings* warn, const RecordVisitor& visit) const;

  // Reads only the employee-number field of every whole record, as the station's lookup does.
  // Warns about a partial tail as Scan does.
  RecordCount ScanNumbers(ReadWarnings* warn, const NumberVisitor& visit) const;

  // The first record whose number field matches, read whole under its shared lock from the
  // same open file; `later` sees every further record that matches. nullopt when none does.
  std::optional<FoundRecord> Find(ReadWarnings* warn, const NumberMatch& matches,
                                  const std::function<void(std::size_t k)>& later) const;

  // Finds the record, locks it (or the whole file), reads it afresh and lets the change modify
  // it; then writes the bytes that changed and flushes them. Returns the record as written,
  // nullopt when no record matches.
  ChangeTry<std::optional<FoundRecord>> Modify(const RecordChange& change) const;

  // Under the whole-file lock: `check` sees every record's number field (and throws to refuse),
  // `before_write` (when set) is told the new record's index (and may throw to refuse), then
  // `record` becomes the new last record, in one write, flushed. Returns its index.
  ChangeTry<std::size_t> Append(
      const Record& record, const NumberVisitor& check,
      const std::function<void(std::size_t k)>& before_write = nullptr) const;

  // Marks the first record whose number matches removed (see IsRemoved), under its lock, after
  // `check` has seen it afresh (and not thrown). Returns it as it was, nullopt when no record
  // matches.
  // `before_write` (when set) sees the record's index and the record (and may throw to refuse).
  ChangeTry<std::optional<FoundRecord>> Remove(
      const NumberMatch& matches, const std::function<void(const Record&)>& check,
      const std::function<void(std::size_t k, const Record&)>& before_write = nullptr) const;

  struct Compacted {
    std::size_t kept = 0;
    std::size_t dropped = 0;
  };
  // Writes the records that are not removed into a new file beside this one, flushes it and
  // renames it over the path, all under the whole-file lock; the new file keeps the old one's
  // owner, group and permissions. `check` sees each removed record first (and throws to refuse);
  // `before_rename` (when set) is told, just before the new file replaces the old, the old
  // index of each record kept, in the new order (and may throw to refuse).
  ChangeTry<Compacted> Compact(const std::function<void(std::size_t k, const Record&)>& check,
                               const std::function<void(const std::vector<std::size_t>& kept)>&
                                   before_rename = nullptr) const;

  // Cuts a partial tail off, under the whole-file lock: the tail's bytes go first into a new
  // file `side` (flushed), then the file is cut back to whole records. Returns the tail's
  // size and offset, 0 bytes (and nothing written) when the file ends on a record boundary.
  // `before_cut` (when set) is told the count under the lock before anything is written (and
  // may throw to refuse).
  ChangeTry<RecordCount> Repair(
      const std::filesystem::path& side,
      const std::function<void(const RecordCount&)>& before_cut = nullptr) const;

  // A file of these records under a new name beside the path, flushed, for PutInPlace.
  NewFile Stage(const std::vector<Record>& records) const;
  // Puts a staged file in place: only where no file is (without `replace`), or renamed over the
  // existing one under its whole-file lock, keeping its owner, group and permissions.
  ChangeTry<std::monostate> PutInPlace(NewFile& staged, bool replace) const;

 private:
  std::filesystem::path file_;
  LockWaits waits_;
};

// A new zone-name file staged beside `file`, flushed; RenameOver(file) replaces the old one as a
// whole, so that a station never reads half of it.
NewFile StageTcinitFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// Replaces any file as a whole (the zone names, the journal's baseline, a totals CSV): staged as
// above, then renamed over it.
void WriteWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
void WriteWholeFile(const std::filesystem::path& file, std::string_view text);

// The whole zone-name file.
std::vector<std::uint8_t> ReadTcinitFile(const std::filesystem::path& file);

// Stores one field's bytes at its place in the zone-name file, changing no other byte; a file
// too short to hold the field is first lengthened with zero bytes to kZoneRecordSize.
void WriteTcinitField(const std::filesystem::path& file, const Field& field,
                      std::span<const std::uint8_t> field_bytes);

}  // namespace ferrow::admin
