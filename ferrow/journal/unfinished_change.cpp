/*
 * Works out from a record's bytes whether a journaled change reached it in full, stopped partway
 * or was overtaken by another change. FinishChange checks that the record still has the event's
 * employee number, then hands over to the function for that kind of event. An unfinished change
 * comes back as the whole finished record plus the byte ranges (offset and size) still to write,
 * in order. Nothing here writes to the file. Ranges are checked before event values are used to
 * locate a slot.
 */
#include "ferrow/journal/unfinished_change.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "ferrow/data/employee_fields.h"
#include "ferrow/data/timesheet.h"

namespace ferrow {
namespace {

constexpr int kLastHundredths = 99;
constexpr int kLastHour = 23;

// The latest time accepted is 23.99; 24.00 is refused. Values that pass also fit the single bytes
// they are cast to.
bool IsStoredClock(const StoredClock& t) {
  return t.hour >= 0 && t.hour <= kLastHour && t.hundredths >= 0 && t.hundredths <= kLastHundredths;
}

// The zone is left out of the comparison: the stored time alone identifies the clock-in.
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
  // A different clock-in that is already open must not be overwritten. Zone 0 is accepted here,
  // unlike in a filed pair, which needs a zone from 1.
  if (open.IsOpen() || e.zone < 0 || e.zone > kZoneCount || !IsStoredClock(e.in)) {
    return ChangedSince();
  }
  Finishing f{ChangeState::kUnfinished, record, {}};
  WriteClockIn(f.finished, wanted);
  // As the station writes it: zone and time, then the status byte.
  f.steps = {{rec::kZone.offset, kClockInSize - 1}, {rec::kStatus.offset, 1}};
  return f;
}

// A clock-out files a pair and clears the clock-in, so either part may be missing. Pair there and
// clock-in closed is made; pair there and clock-in still open needs only the clearing; slot free
// and clock-in open needs both. Slot free and clock-in closed counts as changed since.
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
  // The wanted pair is read back from the scratch copy, so both sides are compared in the form
  // UsedPair gives.
  const auto wanted = admin::UsedPair(filed, e.slot, e.day);
  const bool pair_there = now && now->bytes == wanted->bytes && now->zone == wanted->zone;
  const ClockInFields open = ReadClockIn(record);
  if (pair_there && !open.IsOpen()) return Made();
  // A slot holding some other pair is left alone, even when the clock-in still matches.
  if (!OpenAt(open, e.in) || (now && !pair_there)) return ChangedSince();
  Finishing f{ChangeState::kUnfinished, filed, {}};
  ClearClockIn(f.finished);
  if (!pair_there) {
    f.steps = {{PunchPairOffset(e.slot, e.day), kPunchPairSize},
               {PairZoneOffset(e.slot, e.day), 1}};
  }
  // The clock-in is cleared last. If the work stops before this step, the open clock-in still
  // shows that the change is unfinished; cleared first, a free slot would be judged as changed
  // since.
  f.steps.push_back({kClockInOffset, kClockInSize});
  return f;
}

// A clear, or a station's missed clock-out (which clears the forgotten clock-in, `in`).
Finishing FinishClear(const StoredClock& in, const Record& record) {
  const ClockInFields open = ReadClockIn(record);
  // No open clock-in means there is nothing left to clear, whichever time the event names.
  if (!open.IsOpen()) return Made();
  // An open clock-in of another time is not the one this event cleared, so it must stay.
  if (!OpenAt(open, in)) return ChangedSince();
  Finishing f{ChangeState::kUnfinished, record, {}};
  ClearClockIn(f.finished);
  f.steps = {{kClockInOffset, kClockInSize}};
  return f;
}

// A supervisor's shift correction, finished as ferrow-admin writes it: an added pair's bytes
// before its pair zone, a changed pair in one write, a deleted pair's slot freed first.
bool IsSlotOf(const ShiftDay& d) {
  return d.day >= 1 && d.day <= kDays && d.slot >= 0 && d.slot < kSlots;
}
bool IsPair(const ShiftPair& p) {
  return IsStoredClock(p.in) && IsStoredClock(p.out) && p.zone >= 1 && p.zone <= kZoneCount;
}
// The record with the slot as the pair leaves it (none: freed, its bytes cleared).
Record WithShift(const Record& record, const ShiftDay& d, const std::optional<ShiftPair>& p) {
  // The change is made on a copy, so callers can still compare the result with the record as it
  // was.
  Record r = record;
  if (p) {
    WritePunchPair(
        r, d.slot, d.day,
        {static_cast<std::uint8_t>(p->in.hour), static_cast<std::uint8_t>(p->in.hundredths),
         static_cast<std::uint8_t>(p->out.hour), static_cast<std::uint8_t>(p->out.hundredths)},
        static_cast<std::uint8_t>(p->zone));
  } else {
    r[PairZoneOffset(d.slot, d.day)] = 0;
    std::fill_n(r.begin() + static_cast<std::ptrdiff_t>(PunchPairOffset(d.slot, d.day)),
                kPunchPairSize, std::uint8_t{0});
  }
  return r;
}
bool SameSlot(const Record& a, const Record& b, const ShiftDay& d) {
  const auto x = admin::UsedPair(a, d.slot, d.day);
  const auto y = admin::UsedPair(b, d.slot, d.day);
  // Two free slots are the same whatever bytes they still hold; a free and a used one differ.
  if (!x || !y) return !x && !y;
  return x->bytes == y->bytes && x->zone == y->zone;
}

Finishing FinishShiftAdd(const ShiftAddEvent& e, const Record& record) {
  if (!IsSlotOf(e) || !IsPair(e.new_pair)) return ChangedSince();
  Finishing f{ChangeState::kUnfinished, WithShift(record, e, e.new_pair), {}};
  if (SameSlot(record, f.finished, e)) return Made();
  // The slot holds a pair other than the wanted one, which must not be overwritten. A slot that
  // reads as free gets both steps again, even if some pair bytes were already written.
  if (admin::UsedPair(record, e.slot, e.day)) return ChangedSince();
  f.steps = {{PunchPairOffset(e.slot, e.day), kPunchPairSize}, {PairZoneOffset(e.slot, e.day), 1}};
  return f;
}

Finishing FinishShiftChange(const ShiftChangeEvent& e, const Record& record) {
  if (!IsSlotOf(e) || !IsPair(e.new_pair)) return ChangedSince();
  Finishing f{ChangeState::kUnfinished, WithShift(record, e, e.new_pair), {}};
  if (SameSlot(record, f.finished, e)) return Made();
  // The old pair, or a part of the way to the new one (its times with the old zone, or so).
  const ShiftPair new_times{e.new_pair.in, e.new_pair.out, e.old_pair.zone};
  const ShiftPair new_zone{e.old_pair.in, e.old_pair.out, e.new_pair.zone};
  const bool on_the_way = SameSlot(record, WithShift(record, e, e.old_pair), e) ||
                          SameSlot(record, WithShift(record, e, new_times), e) ||
                          SameSlot(record, WithShift(record, e, new_zone), e);
  // SameSlot also calls two free slots equal, so the slot must be in use as well.
  if (!on_the_way || !admin::UsedPair(record, e.slot, e.day)) return ChangedSince();
  const std::size_t first = PunchPairOffset(e.slot, e.day);
  // One range runs from the first pair byte through the zone byte. With the pair at offset 100 and
  // its zone at 340 it is 241 bytes long; the bytes between are written back as the given record
  // has them.
  f.steps = {{first, PairZoneOffset(e.slot, e.day) + 1 - first}};
  return f;
}

Finishing FinishShiftDelete(const ShiftDeleteEvent& e, const Record& record) {
  if (!IsSlotOf(e)) return ChangedSince();
  if (!admin::UsedPair(record, e.slot, e.day)) return Made();
  // Only the pair the event names may be deleted; another pair in the slot was filed later or
  // corrected.
  if (!SameSlot(record, WithShift(record, e, e.old_pair), e)) return ChangedSince();
  Finishing f{ChangeState::kUnfinished, WithShift(record, e, std::nullopt), {}};
  // The reverse of an add: the zone goes first, so the times are not cleared while the zone still
  // marks the slot as used.
  f.steps = {{PairZoneOffset(e.slot, e.day), 1}, {PunchPairOffset(e.slot, e.day), kPunchPairSize}};
  return f;
}

}  // namespace

Finishing FinishChange(const JournalEvent& event, const Record& record) {
  const bool clocking = std::holds_alternative<ClockInEvent>(event.body) ||
                        std::holds_alternative<ClockOutEvent>(event.body) ||
                        std::holds_alternative<ClearEvent>(event.body) ||
                        std::holds_alternative<MissedClockOutEvent>(event.body);
  const bool correcting = std::holds_alternative<ShiftAddEvent>(event.body) ||
                          std::holds_alternative<ShiftChangeEvent>(event.body) ||
                          std::holds_alternative<ShiftDeleteEvent>(event.body);
  // Other kinds of event get a default result before the number is looked at, so they are never
  // reported as changed since.
  if (!clocking && !correcting) return {};
  // The record must still be the employee the event is about.
  if (event.subject.number != admin::Utf8(admin::RecordNumber(record))) return ChangedSince();
  if (const auto* add = std::get_if<ShiftAddEvent>(&event.body))
    return FinishShiftAdd(*add, record);
  if (const auto* change = std::get_if<ShiftChangeEvent>(&event.body)) {
    return FinishShiftChange(*change, record);
  }
  if (const auto* del = std::get_if<ShiftDeleteEvent>(&event.body)) {
    return FinishShiftDelete(*del, record);
  }
  if (const auto* in = std::get_if<ClockInEvent>(&event.body)) return FinishClockIn(*in, record);
  if (const auto* out = std::get_if<ClockOutEvent>(&event.body)) {
    return FinishClockOut(*out, record);
  }
  if (const auto* missed = std::get_if<MissedClockOutEvent>(&event.body)) {
    return FinishClear(missed->in, record);
  }
  // The clear is the one kind left at this point, so the get cannot throw.
  return FinishClear(std::get<ClearEvent>(event.body).in, record);
}

}  // namespace ferrow
