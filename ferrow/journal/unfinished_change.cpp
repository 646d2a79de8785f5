#include "ferrow/journal/unfinished_change.h"

#include <variant>

#include "ferrow/data/employee_fields.h"
#include "ferrow/data/timesheet.h"

namespace ferrow {
namespace {

constexpr int kLastHundredths = 99;
constexpr int kLastHour = 23;

bool IsStoredClock(const StoredClock& t) {
  return t.hour >= 0 && t.hour <= kLastHour && t.hundredths >= 0 && t.hundredths <= kLastHundredths;
}

bool OpenAt(const ClockInFields& open, const StoredClock& in) {
  return open.IsOpen() && open.hour == in.hour && open.hundredths == in.hundredths;
}

Finishing Made() { return {ChangeState::kMade, {}, {}}; }
Finishing ChangedSince() { return {ChangeState::kChangedSince, {}, {}}; }

Finishing FinishClockIn(const ClockInEvent& e, const Record& record) {
  const ClockInFields open = ReadClockIn(record);
  const ClockInFields wanted{static_cast<std::uint8_t>(e.zone),
                             static_cast<std::uint8_t>(e.in.hour),
                             static_cast<std::uint8_t>(e.in.hundredths), kStatusClockedIn};
  if (open == wanted) return Made();
  if (open.IsOpen() || e.zone < 0 || e.zone > kZoneCount || !IsStoredClock(e.in)) {
    return ChangedSince();
  }
  Finishing f{ChangeState::kUnfinished, record, {}};
  WriteClockIn(f.finished, wanted);
  // As the station writes it: zone and time, then the status byte.
  f.steps = {{rec::kZone.offset, kClockInSize - 1}, {rec::kStatus.offset, 1}};
  return f;
}

Finishing FinishClockOut(const ClockOutEvent& e, const Record& record) {
  if (e.day < 1 || e.day > kDays || e.slot < 0 || e.slot >= kSlots || !IsStoredClock(e.in) ||
      !IsStoredClock(e.out) || e.zone < 1 || e.zone > kZoneCount) {
    return ChangedSince();
  }
  const PunchPair pair{
      static_cast<std::uint8_t>(e.in.hour), static_cast<std::uint8_t>(e.in.hundredths),
      static_cast<std::uint8_t>(e.out.hour), static_cast<std::uint8_t>(e.out.hundredths)};
  Record filed = record;
  WritePunchPair(filed, e.slot, e.day, pair, static_cast<std::uint8_t>(e.zone));
  const auto now = admin::UsedPair(record, e.slot, e.day);
  const auto wanted = admin::UsedPair(filed, e.slot, e.day);
  const bool pair_there = now && now->bytes == wanted->bytes && now->zone == wanted->zone;
  const ClockInFields open = ReadClockIn(record);
  if (pair_there && !open.IsOpen()) return Made();
  if (!OpenAt(open, e.in) || (now && !pair_there)) return ChangedSince();
  Finishing f{ChangeState::kUnfinished, filed, {}};
  ClearClockIn(f.finished);
  if (!pair_there) {
    f.steps = {{PunchPairOffset(e.slot, e.day), kPunchPairSize},
               {PairZoneOffset(e.slot, e.day), 1}};
  }
  f.steps.push_back({kClockInOffset, kClockInSize});
  return f;
}

// A clear, or a station's missed clock-out (which clears the forgotten clock-in, `in`).
Finishing FinishClear(const StoredClock& in, const Record& record) {
  const ClockInFields open = ReadClockIn(record);
  if (!open.IsOpen()) return Made();
  if (!OpenAt(open, in)) return ChangedSince();
  Finishing f{ChangeState::kUnfinished, record, {}};
  ClearClockIn(f.finished);
  f.steps = {{kClockInOffset, kClockInSize}};
  return f;
}

}  // namespace

Finishing FinishChange(const JournalEvent& event, const Record& record) {
  const bool clocking = std::holds_alternative<ClockInEvent>(event.body) ||
                        std::holds_alternative<ClockOutEvent>(event.body) ||
                        std::holds_alternative<ClearEvent>(event.body) ||
                        std::holds_alternative<MissedClockOutEvent>(event.body);
  if (!clocking) return {};
  // The record must still be the employee the event is about.
  if (event.subject.number != admin::Utf8(admin::RecordNumber(record))) return ChangedSince();
  if (const auto* in = std::get_if<ClockInEvent>(&event.body)) return FinishClockIn(*in, record);
  if (const auto* out = std::get_if<ClockOutEvent>(&event.body)) {
    return FinishClockOut(*out, record);
  }
  if (const auto* missed = std::get_if<MissedClockOutEvent>(&event.body)) {
    return FinishClear(missed->in, record);
  }
  return FinishClear(std::get<ClearEvent>(event.body).in, record);
}

}  // namespace ferrow
