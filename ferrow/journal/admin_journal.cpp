/*
 * Journals an admin command's changes and turns journal failures into the command's own errors.
 * Announce comes first, then ChangeDone or ChangeFailed closes the change held in change_. Settle
 * and Abandon deal with what an earlier program left unfinished. change_ works through writer_, so
 * the lock wait set on writer_ applies to it as well.
 */
#include "ferrow/journal/admin_journal.h"

#include <pwd.h>
#include <unistd.h>

#include <array>

#include "ferrow/data/data_files.h"

namespace ferrow::admin {

std::string UserName() {
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  // A uid without an entry gives 0 with found still null, and a buffer too small gives an error:
  // both end at the numeric uid. pw_name may point into buffer, so it is returned as a copy.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name) {
    return found->pw_name;
  }
  return std::to_string(::getuid());
}

AdminJournal::AdminJournal(const std::filesystem::path& data_dir, const Clock& clock,
                           const LockWaits& waits)
    : clock_(clock),
      writer_(data_dir, "admin-" + HostName(), "admin:" + UserName(), waits.give_up),
      change_(writer_),
      waits_(waits) {}

void AdminJournal::Announce(const EventSubject& subject, const EventBody& event) {
  // As for employee.dat's locks: a word after the first second of waiting, then the rest.
  const auto first = std::min(waits_.notice, waits_.give_up);
  // With notice 1 s and give_up 10 s, the first try waits 1 s and the second 9 s. With notice at
  // or above give_up, the first try has the whole wait and there is no second.
  writer_.SetLockWait(first);
  AppendResult r = change_.Announce(clock_.Now(), subject, event, reason_);
  if (r.status == AppendStatus::kFailed && r.error == std::errc::timed_out &&
      first < waits_.give_up) {
    if (waits_.tell) {
      waits_.tell(FileMessage(writer_.File(), "another program holds its lock; waiting up to " +
                                                  SecondsText(waits_.give_up)));
    }
    writer_.SetLockWait(waits_.give_up - first);
    r = change_.Announce(clock_.Now(), subject, event, reason_);
  }
  // Put back before the checks below, because Fail leaves this function and later appends need the
  // full wait.
  writer_.SetLockWait(waits_.give_up);
  if (r.status == AppendStatus::kFailed && r.error == std::errc::timed_out) {
    Fail(FileMessage(writer_.File(), "another program still holds its lock after " +
                                         SecondsText(waits_.give_up) + "; nothing was changed"));
  }
  if (r.status == AppendStatus::kFailed) {
    Fail(FileMessage(writer_.File(), r.what + "; nothing was changed", r.error));
  }
}

void AdminJournal::Abandon(const EventSubject& subject, std::uint64_t of) {
  // Written through writer_ directly: the seq comes from the caller, not from a change announced
  // through change_.
  const AppendResult r = writer_.AppendFailed(clock_.Now(), subject, of);
  if (r.status == AppendStatus::kFailed) {
    Fail(FileMessage(writer_.File(), r.what + "; nothing was changed", r.error));
  }
}

void AdminJournal::Settle(EmployeeFile& file, const std::filesystem::path& path, std::size_t k,
                          Record& record) {
  const Settling settled = change_.Settle(file, k, record);
  if (settled.state != SettleState::kFailed) return;
  Fail(FileMessage(path,
                   "record " + std::to_string(k) + ": " + settled.what + "; nothing was changed",
                   settled.error));
}

// Returns the message instead of failing, so a command already ending with an error can still
// report that one.
std::optional<std::string> AdminJournal::ChangeFailed() {
  const AppendResult r = change_.Failed(clock_.Now());
  if (r.status != AppendStatus::kFailed) return std::nullopt;
  return FileMessage(writer_.File(), "cannot record that the change failed: " + r.what, r.error);
}

void AdminJournal::ChangeFailed(std::ostream& err) {
  if (const auto unrecorded = ChangeFailed()) err << "ferrow-admin: " << *unrecorded << "\n";
}

// Must not return: Retrying dereferences its result right after this call.
void FailKeepsBeingReplaced(const std::filesystem::path& file) {
  Fail(FileMessage(file, "keeps being replaced or changed by another program; try again"));
}

}  // namespace ferrow::admin
