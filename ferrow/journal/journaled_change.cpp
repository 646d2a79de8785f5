#include "ferrow/journal/journaled_change.h"

namespace ferrow {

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
