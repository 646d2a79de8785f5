/*
 * Matches a closing event to the clock-in it names, and tells whether two stamps are near enough
 * for that match to matter more than their times.
 */
#include "ferrow/journal/record_event_order.h"

#include <cstdlib>
#include <variant>

#include "ferrow/data/record_layout.h"

namespace ferrow {

std::optional<ClockInEvent> ClosedClockIn(const EventBody& body) {
  if (const auto* out = std::get_if<ClockOutEvent>(&body)) return ClockInEvent{out->zone, out->in};
  if (const auto* clear = std::get_if<ClearEvent>(&body))
    return ClockInEvent{clear->zone, clear->in};
  if (const auto* missed = std::get_if<MissedClockOutEvent>(&body)) {
    return ClockInEvent{missed->zone, missed->in};
  }
  return std::nullopt;
}

bool Closes(const EventBody& closer, const ClockInEvent& in) {
  const std::optional<ClockInEvent> closed = ClosedClockIn(closer);
  if (!closed || closed->in != in.in) return false;
  // A clock-in without a zone is filed under the zone ferrow-admin clock-out is given.
  const bool zoned = in.zone >= 1 && in.zone <= kZoneCount;
  // A clock-in of zone 0 is closed by a clock-out of any zone with the same stored time.
  return closed->zone == in.zone || !zoned;
}

bool WithinClockSkew(const EventTime& a, const EventTime& b) {
  // The limit itself still counts: stamps exactly 600000 ms apart, in either order, give true.
  return std::llabs(a.UtcMilliseconds() - b.UtcMilliseconds()) <= kStationClockSkewMilliseconds;
}

}  // namespace ferrow
