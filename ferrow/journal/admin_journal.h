// ferrow-admin's side of the journal: its events go to journal/admin-HOST.jsonl with `by`
// "admin:USER" and the command's --reason. A command announces its change (Announce) under the
// lock it changes the file with, after every check and before the write; when the journal is
// on and cannot be written the command fails naming the journal file, with nothing changed.
// A command that fails after announcing calls ChangeFailed, which appends the `failed` event.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "ferrow/data/calendar.h"
#include "ferrow/data/data_files.h"
#include "ferrow/journal/journal.h"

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
  void Announce(std::string_view event, const EventSubject& subject,
                nlohmann::ordered_json members = nlohmann::ordered_json::object());

  // The change last announced did not happen: appends its `failed` event (a failure to do so
  // is told on `err`). Nothing when no change is pending.
  void ChangeFailed(std::ostream& err);
  // The change last announced happened.
  void ChangeDone() { pending_ = 0; }

 private:
  const Clock& clock_;
  JournalWriter writer_;
  LockWaits waits_;
  std::optional<std::string> reason_;
  EventSubject pending_subject_;
  std::uint64_t pending_ = 0;  // seq of the event whose change is under way
};

}  // namespace ferrow::admin
