// When an open clock-in began, with its date, for what a supervisor sees: the record keeps only
// the time of day, the clock-in event in the journal the date too (found at the journal files'
// ends, clock_in_search.h). Without the journal, or for a clock-in the journal does not hold
// (made before it began, or by another program), there is no date.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "ferrow/data/calendar.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/journal/clock_in_search.h"

namespace ferrow::ops {

// Record k's open clock-in as its event holds it; nullopt when it is not clocked in.
std::optional<OpenClockIn> OpenClockInOf(std::size_t k, const Record& record);

// The local date and time of the event that opened each clock-in, nullopt where the journal
// does not hold one (or is off).
std::vector<std::optional<ClockReading>> OpenClockInDates(const std::filesystem::path& data_dir,
                                                          std::span<const OpenClockIn> open);

}  // namespace ferrow::ops
