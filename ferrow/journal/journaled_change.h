// The one protocol by which every program changes employee.dat with the journal: under the lock
// of what it changes, on the file the path names now, it first settles the record (Settle:
// finishes the last change the journal announced about it, if a kill left it unmade), then
// announces its own change (appends its event), makes the change, and when the change then
// fails records that (a `failed` event naming the announced one). A record never changes
// without its event before it, and once the event is flushed the change counts as made: whoever
// next takes the record's lock finishes it, journaling nothing new.
//
// ferrow-admin compact renames a new file over employee.dat under the old file's whole-file
// lock, so a lock granted on the old file may guard nothing: each try checks, once its lock is
// granted, that the path still names its file, and ends in StartOver when not; the change is
// then tried again on the new file, at most kMaxChangeTries times in all.
//
//   const auto held = JournaledChange::Tries([&]() -> ChangeTry<bool> { ...lock, IsAt... });
//   if (!held) ...the file kept being replaced: give up
//   JournaledChange change(writer);
//   if (change.Settle(file, k, record).state == SettleState::kFailed) ...stop
//   if (change.Announce(at, subject, ClockInEvent{...}).status == AppendStatus::kFailed) ...stop
//   if (...the write fails...) change.Failed(at);  else change.Done();
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "ferrow/data/calendar.h"
#include "ferrow/data/employee_file.h"
#include "ferrow/journal/journal.h"

namespace ferrow {

// How many tries one change gets before it gives up on a file that keeps being replaced. Each
// compaction journals its event under the whole-file lock, so a change racing a loop of
// compactions may need many.
inline constexpr int kMaxChangeTries = 100;

enum class SettleState {
  kSettled,   // the record is as the journal's last change about it leaves it, or unchecked
  kFinished,  // a change the journal announced was unfinished: the record holds it now
  kConflict,  // the record changed otherwise since the journal's last change: left as it is
  kFailed,    // the journal could not be read or the record not written: stop
};

struct Settling {
  SettleState state = SettleState::kSettled;
  std::error_code error;  // of kFailed
  std::string what;       // which step failed, for the message
};

class JournaledChange {
 public:
  explicit JournaledChange(JournalWriter& writer) : writer_(writer) {}

  // Runs `attempt` (returning a ChangeTry<T>) until a try ends in its result; nullopt when
  // kMaxChangeTries tries all had to start over.
  template <typename Try>
  static auto Tries(Try&& attempt)
      -> std::optional<std::variant_alternative_t<0, std::invoke_result_t<Try&>>> {
    for (int tried = 0; tried < kMaxChangeTries; ++tried) {
      auto outcome = attempt();
      if (auto* done = std::get_if<0>(&outcome)) return std::move(*done);
    }
    return std::nullopt;
  }

  // Brings record k of `file` (read under its lock into `record`) up to the last change the
  // journal announced about it: what a kill left unmade of it is written now, each step flushed,
  // and `record` is the record as written. Nothing is journaled; the journal off, nothing done.
  Settling Settle(EmployeeFile& file, std::size_t k, Record& record);

  // Appends the event that announces the change. kFailed: the change must not be made; kOff:
  // the journal is off, the change goes ahead without an event.
  AppendResult Announce(const ClockReading& at, const EventSubject& subject, const EventBody& event,
                        const std::optional<std::string>& reason = std::nullopt);
  // The change announced did not happen: appends its `failed` event. kOff (nothing written)
  // when no announced change is pending.
  AppendResult Failed(const ClockReading& at);
  // The change announced happened.
  void Done() { pending_ = 0; }

  JournalWriter& Writer() { return writer_; }

 private:
  JournalWriter& writer_;
  EventSubject subject_;
  std::uint64_t pending_ = 0;  // seq of the announced event whose change is under way
};

}  // namespace ferrow
