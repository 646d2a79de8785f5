// The order of the events about one record. They are made one after another under the record's
// lock, but each `at` comes from the clock of the station that made it, and two stations'
// clocks may be a little apart: a clock-out at one station can be stamped at or before the
// clock-in it closes at another. What the events did tells their order then: a clock-out (a
// clear, a missed clock-out) names the clock-in it closes by its zone and stored time.
#pragma once

#include <cstdint>
#include <optional>

#include "ferrow/journal/events.h"

namespace ferrow {

// How far apart the clocks of two stations may be for their events' order to be told by what
// the events did rather than by their `at` (the head office's default for late events).
inline constexpr std::int64_t kStationClockSkewMilliseconds = std::int64_t{10} * 60 * 1000;

// The clock-in (zone and stored time) that a clock-out, clear or missed clock-out closes;
// nullopt for any other event.
std::optional<ClockInEvent> ClosedClockIn(const EventBody& body);

// Whether `closer` closes the clock-in `in`: its time, and its zone when it has one.
bool Closes(const EventBody& closer, const ClockInEvent& in);

// Whether two instants are close enough for their clocks' difference to explain their order.
bool WithinClockSkew(const EventTime& a, const EventTime& b);

}  // namespace ferrow
