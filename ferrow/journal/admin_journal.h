// ferrow-admin's side of the journal: its events go to journal/admin-HOST.jsonl with `by`
// "admin:USER" and the command's --reason. A command announces its change (Announce) under the
// lock it changes the file with, after every check and before the write; when the journal is
// on and cannot be written the command fails naming the journal file, with nothing changed.
// A command that fails after announcing calls ChangeFailed, which appends the `failed` event.
// Both go through the one JournaledChange, as every change of the employee file does; so do
// the tries of a change (Retrying), which start over on a file compact replaced meanwhile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "ferrow/data/calendar.h"
#include "ferrow/data/data_files.h"
#include "ferrow/journal/journal.h"
#include "ferrow/journal/journaled_change.h"

namespace ferrow::admin {

// The user running the command, from the password database (the uid when it has no name).
std::string UserName();

class AdminJournal {
 public:
  // `waits`: how long to wait for the journal file's lock, and when to say so.
  AdminJournal(const std::filesystem::path& data_dir, const Clock& clock, const LockWaits& waits);

  void SetReason(std::optional<std::string> reason) { reason_ = std::move(reason); }
  void SetBy(std::string by) { writer_.SetBy(std::move(by)); }
  const std::filesystem::path& File() const { return writer_.File(); }

  // Appends the event (with the reason as its last member before the hash); throws AdminError
  // naming the journal file when the journal is on and the event cannot be written.
  void Announce(const EventSubject& subject, const EventBody& event);

  // The change last announced did not happen: appends its `failed` event (a failure to do so
  // is told on `err`). Nothing when no change is pending.
  void ChangeFailed(std::ostream& err);
  // The same, returning the failure to record it (nullopt when recorded or nothing pending).
  std::optional<std::string> ChangeFailed();
  // Finishes what a kill left unmade of the journal's last change about record k (read under
  // its lock into `record`, which becomes the record as written); throws AdminError naming the
  // file when the journal cannot be read or the record not written.
  void Settle(EmployeeFile& file, const std::filesystem::path& path, std::size_t k, Record& record);
  // Appends the `failed` event of an earlier change of this file (seq `of`) whose program stopped
  // before making it, as the next program finds it; throws AdminError when it cannot be written.
  void Abandon(const EventSubject& subject, std::uint64_t of);
  // The change last announced happened.
  void ChangeDone() { change_.Done(); }

 private:
  const Clock& clock_;
  JournalWriter writer_;
  JournaledChange change_;
  LockWaits waits_;
  std::optional<std::string> reason_;
};

[[noreturn]] void FailKeepsBeingReplaced(const std::filesystem::path& file);

// Runs the tries of a change of `file` (an EmployeeStore write) in JournaledChange's loop and
// returns the result of the try that ended; fails when the file kept being replaced.
template <typename Try>
auto Retrying(const std::filesystem::path& file, Try&& attempt) {
  auto done = JournaledChange::Tries(std::forward<Try>(attempt));
  if (!done) FailKeepsBeingReplaced(file);
  return std::move(*done);
}

}  // namespace ferrow::admin
