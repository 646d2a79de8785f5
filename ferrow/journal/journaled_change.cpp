#include "ferrow/journal/journaled_change.h"

#include "ferrow/data/record_layout.h"
#include "ferrow/journal/last_change.h"
#include "ferrow/journal/unfinished_change.h"

namespace ferrow {

Settling JournaledChange::Settle(EmployeeFile& file, std::size_t k, Record& record) {
  std::error_code error;
  // Only the last change about the record can be unfinished, and a record clocked out can only
  // lack a clock-in that way (a clock-out, clear or missed clock-out leaves the clock-in open
  // until its last step) or a supervisor's shift correction. A clock-in older than the
  // station's search for it reaches would be finished only to be taken for a forgotten
  // clock-out by the next punch, which clocks the employee in now all the same: so a record
  // clocked out reads only the journal's last days, not weeks of it per punch. A record clocked
  // in reads back to its clock-in's event (the other files to those days before it), so that
  // a clock-out a kill left unmade is finished however long the employee was away; the long
  // read comes once, as the next punch files or clears that clock-in. The one thing the shorter
  // reach can leave unmade is a shift correction killed mid-write on a record untouched for those
  // days, which verify goes on naming.
  const ChangeSearchReach reach = ReadClockIn(record).IsOpen() ? ChangeSearchReach::kWholeJournal
                                                               : ChangeSearchReach::kJournalsEnd;
  const std::optional<LastChange> last = LastChangeAbout(writer_.DataDir(), k, error, reach);
  if (error) return {SettleState::kFailed, error, "cannot read the journal"};
  if (!last || last->failed) return {};
  const Finishing finishing = FinishChange(last->event, record);
  switch (finishing.state) {
    case ChangeState::kMade:
    case ChangeState::kNotChecked:
      return {};
    case ChangeState::kChangedSince:
      return {SettleState::kConflict, {}, {}};
    case ChangeState::kUnfinished:
      break;
  }
  if (const std::error_code written =
          file.WriteRecordRanges(k, finishing.finished, finishing.steps)) {
    return {SettleState::kFailed, written,
            "cannot finish the change of " + last->file.filename().string() + " line seq " +
                std::to_string(last->event.seq)};
  }
  record = finishing.finished;
  return {SettleState::kFinished, {}, {}};
}

AppendResult JournaledChange::Announce(const ClockReading& at, const EventSubject& subject,
                                       const EventBody& event,
                                       const std::optional<std::string>& reason) {
  AppendResult r = writer_.Append(at, subject, event, reason);
  pending_ = r.status == AppendStatus::kWritten ? r.seq : 0;
  subject_ = subject;
  return r;
}

AppendResult JournaledChange::Failed(const ClockReading& at) {
  if (pending_ == 0) return {};
  const std::uint64_t of = std::exchange(pending_, 0);
  return writer_.AppendFailed(at, subject_, of);
}

}  // namespace ferrow
