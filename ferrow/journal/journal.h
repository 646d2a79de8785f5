// The punch journal: an append-only audit trail beside employee.dat. It lives in the data
// directory as `journal/`, one file per writer (`journal/NAME.jsonl`), and is on exactly when
// that directory exists; without it nothing is written and every program works as before.
//
// Each line of a journal file is one event, a JSON object whose members come in this order:
//
//   {"seq":3,"at":"2026-12-31T17:30:00+01:00","by":"front-desk","event":"clock-out",
//    "number":"12","record":0, ...the event's own members...,
//    "hash":"<64 hex digits>"}
//
//   seq     1, 2, 3 ... within its file, one more than the line before
//   at      local date and time to the millisecond (to the second in lines of a clock that
//           gives none), with the year and the offset from UTC
//   by      the writer: the station's name, or "admin:" and the user name
//   event   clock-in, clock-out, refused, failed, add, edit, remove, clear, zone, init,
//           compact, journal-start, demo, repair, missed-clock-out, shift-add,
//           shift-change, shift-delete, dismiss (see journal_event in events.h)
//   number  the employee number as stored (null for an event about no one employee)
//   record  the record's index in employee.dat at the time (null likewise)
//   hash    SHA-256, lower-case hex, of the previous line's hash (64 zeros on line 1)
//           followed by this line's text before `,"hash"`; always the last member
//
// so a line changed, removed or moved breaks the chain at that place. A writer appends its
// event before it changes the employee file and, when the change then fails, appends a
// `failed` event whose `of` is the seq of the event that did not happen. Nothing ever rewrites
// a journal file.
//
// Writing:
//
//   ferrow::JournalWriter journal(data_dir, "front-desk", "front-desk");
//   auto r = journal.Append(clock.Now(), {"12", 0}, ferrow::ClockInEvent{3, {7, 50}});
//   if (r.status == ferrow::AppendStatus::kFailed) ...stop: the change must not be made
//   ...change employee.dat; on failure: journal.AppendFailed(clock.Now(), {"12", 0}, r.seq);
//
// Reading (chain and seq checked as the lines go by; events.h reads each line's event):
//
//   ferrow::JournalReader reader(path);
//   ferrow::JournalLine line;
//   while (reader.Next(line)) if (auto e = ferrow::ReadEvent(line.event).event) ...e->body...
//   if (reader.Error()) ...the file could not be read...
//   for (const auto& fault : reader.Faults()) ...fault.line, fault.what...
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ferrow/data/calendar.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/journal/events.h"

namespace ferrow {

inline constexpr std::string_view kJournalDirName = "journal";
inline constexpr std::string_view kJournalExtension = ".jsonl";
inline constexpr std::string_view kGenesisHash =
    "0000000000000000000000000000000000000000000000000000000000000000";
inline constexpr std::size_t kHashHexLength = 64;
// The longest wait for a journal file's lock unless the writer is given another.
inline constexpr std::chrono::seconds kJournalLockWait{30};

// The longest line a journal file holds: longer than any event written (a pay period's approval
// of 100,000 employees is about 10 MB). A longer line is damage, and no reader keeps more of it.
inline constexpr std::size_t kMaxJournalLineBytes = std::size_t{16} << 20;

// The copy of employee.dat taken when the journal began on a file that held records.
inline constexpr std::string_view kJournalBaselineName = "employee-at-start.dat";

// The data directory's journal directory, and the file of one writer in it.
std::filesystem::path JournalDir(const std::filesystem::path& data_dir);
std::filesystem::path JournalFile(const std::filesystem::path& data_dir, std::string_view writer);

std::filesystem::path JournalBaselineFile(const std::filesystem::path& data_dir);

// Whether the journal is on for a data directory: its journal directory exists.
bool JournalIsOn(const std::filesystem::path& data_dir);

// Every journal file (*.jsonl) of a data directory, sorted by name; empty when the journal is
// off. `error` receives a failure to list the directory.
std::vector<std::filesystem::path> JournalFiles(const std::filesystem::path& data_dir,
                                                std::error_code& error);

// Whether `name` can name a journal file: 1 to 64 letters, digits, '.', '_' or '-', not
// beginning with '.' (so it never climbs out of the directory or hides).
bool IsValidWriterName(std::string_view name);

// The machine's host name, the default name of a station's journal file; "station" when it
// has none that IsValidWriterName accepts.
std::string HostName();

// `at` as events carry it: "2026-12-31T23:59:59.250+01:00" (the offset whole minutes); a
// reading with no part of a second, "2026-12-31T23:59:59+01:00", as older lines all are.
std::string FormatAt(const ClockReading& at);

// An `at` text read back (events.h: EventTime). nullopt unless the text has exactly a form
// FormatAt writes and a real date.
std::optional<EventTime> ParseAt(std::string_view text);

// SHA-256 in lower-case hex of `previous_hash` followed by `body`.
std::string ChainHash(std::string_view previous_hash, std::string_view body);

}  // namespace ferrow
struct evp_md_ctx_st;
namespace ferrow {

// SHA-256 of bytes given piece by piece (a file read a record at a time), in lower-case hex as
// ChainHash gives it.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Update(std::string_view bytes);
  void Update(std::span<const std::uint8_t> bytes);
  // The digest of everything given; empty (never a stored hash) when hashing failed.
  std::string HexDigest();

 private:
  evp_md_ctx_st* ctx_;  // OpenSSL's EVP_MD_CTX
  bool ok_ = true;
};

// A time as stored (hour and hundredths of the hour), as events carry it:
// {"hour":7,"hundredths":50}.
nlohmann::ordered_json StoredTime(int hour, int hundredths);

enum class AppendStatus {
  kWritten,  // the line is in the file and flushed to the disk
  kOff,      // the journal is off (no journal directory): nothing written
  kFailed,   // nothing usable written; the change the event announces must not be made
};

struct AppendResult {
  AppendStatus status = AppendStatus::kOff;
  std::uint64_t seq = 0;  // of the line written
  std::error_code error;  // of a failure
  std::string what;       // which step failed, for the message
};

// Appends events to one journal file. Each Append opens the file (creating it), takes an
// exclusive lock on the whole file (an open file description lock, so it also keeps out a
// second writer of the same name in this process), reads only the file's last line to
// continue its seq and hash, writes the new line at the end in one write, fsyncs, unlocks and
// closes; the lock is waited for at most `lock_wait` (the append then fails with
// std::errc::timed_out, nothing written). A write cut short (a full disk, a file size limit) is cut
// back off under the lock, so the file keeps only whole lines; a last line left unfinished by a
// crash is ended and the chain goes on from the last whole line, where the reader reports it.
class JournalWriter {
 public:
  // `writer` names the file (journal/WRITER.jsonl); `by` is stored in every event.
  JournalWriter(std::filesystem::path data_dir, std::string writer, std::string by,
                std::chrono::milliseconds lock_wait = kJournalLockWait);

  const std::filesystem::path& File() const { return file_; }
  const std::filesystem::path& DataDir() const { return data_dir_; }
  const std::string& By() const { return by_; }
  // Names another writer in the events that follow (a supervisor of the web console).
  void SetBy(std::string by) { by_ = std::move(by); }
  // The longest wait for the lock in the appends that follow.
  void SetLockWait(std::chrono::milliseconds wait) { lock_wait_ = wait; }

  // Appends one event, its members as its kind's writer gives them, then the reason when there
  // is one. Text must be UTF-8. kOff when the journal directory does not exist.
  AppendResult Append(const ClockReading& at, const EventSubject& subject, const EventBody& body,
                      const std::optional<std::string>& reason = std::nullopt);

  // The `failed` event: the change announced by the event of seq `of` did not happen.
  AppendResult AppendFailed(const ClockReading& at, const EventSubject& subject, std::uint64_t of);

  // Appends a line of any event name and members (after `record`, in order): the one place
  // that writes a line, under the typed Append; tests write damaged and foreign lines with it.
  AppendResult AppendLine(const ClockReading& at, std::string_view event,
                          const EventSubject& subject,
                          const nlohmann::ordered_json& members = nlohmann::ordered_json::object());

 private:
  std::filesystem::path data_dir_;
  std::filesystem::path file_;
  std::string writer_;
  std::string by_;
  std::chrono::milliseconds lock_wait_;
};

// One line of a journal file as the reader hands it over.
// NOLINTNEXTLINE(bugprone-exception-escape): nlohmann::json's special members only assert.
struct JournalLine {
  std::size_t number = 0;  // 1-based line number in its file
  std::string text;        // as written, without its line end
  nlohmann::json event;    // the parsed object; null when the line is not a JSON object
  bool intact = true;      // false when this line broke the chain or the format (see faults)
};

// A difference found in a journal file: the line and what is wrong with it.
struct JournalFault {
  std::size_t line = 0;
  std::string what;
};

// Reads a journal file line by line (memory stays at one line, at most kMaxJournalLineBytes:
// a longer line is a fault, its text skipped), checking as it goes that each
// line is whole, is a JSON object with `seq`, `at`, `by` and `event`, ends in its hash, that
// the hash continues the chain and that seq counts up by one. A line that breaks the chain is
// still handed over (intact false) and the check goes on from it, so one edit is one fault,
// not a fault on every later line.
class JournalReader {
 public:
  explicit JournalReader(const std::filesystem::path& file);

  // The next line; false at the end of the file or on a read error.
  bool Next(JournalLine& line);
  // For a file that may still grow: the next whole line; false at the end of what is written
  // so far, an unfinished last line left unread until it is whole. Called again later, it goes
  // on with the lines appended meanwhile, the chain checked across.
  bool NextWhole(JournalLine& line);
  // The bytes of the whole lines NextWhole has read.
  std::uint64_t WholeLinesEnd() const { return whole_end_; }

  // Opening or reading the file failed.
  std::error_code Error() const { return error_; }
  const std::vector<JournalFault>& Faults() const { return faults_; }
  // The last line's seq and hash (0 and 64 zeros before the first line).
  std::uint64_t LastSeq() const { return last_seq_; }
  const std::string& LastHash() const { return last_hash_; }

 private:
  // One line read: its bytes with the line end, whether it had one, and whether it was longer
  // than kMaxJournalLineBytes (its text then left empty).
  struct ReadLine {
    std::size_t bytes = 0;
    bool whole = false;
    bool too_long = false;
  };
  static constexpr std::size_t kReadPiece = 4096;
  ReadLine Read(std::string& text);
  void Check(JournalLine& line, bool whole);
  void TooLong(JournalLine& line);
  void Fault(JournalLine& line, std::string what);

  std::ifstream in_;
  std::error_code error_;
  std::vector<JournalFault> faults_;
  std::size_t line_number_ = 0;
  std::uint64_t whole_end_ = 0;
  std::uint64_t last_seq_ = 0;
  std::string last_hash_{kGenesisHash};
};

// Reads a whole journal file and returns its faults (a read error as a fault of line 0).
std::vector<JournalFault> CheckJournal(const std::filesystem::path& file);

}  // namespace ferrow
