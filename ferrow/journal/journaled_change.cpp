#include "ferrow/journal/journaled_change.h"

#include "ferrow/journal/last_change.h"
#include "ferrow/journal/unfinished_change.h"

namespace ferrow {

Settling JournaledChange::Settle(EmployeeFile& file, std::size_t k, Record& record) {
  std::error_code error;
  const std::optional<LastChange> last = LastChangeAbout(writer_.DataDir(), k, error);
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
