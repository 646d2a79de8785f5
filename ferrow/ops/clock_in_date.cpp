#include "ferrow/ops/clock_in_date.h"

#include "ferrow/journal/journal.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

std::optional<OpenClockIn> OpenClockInOf(std::size_t k, const Record& r) {
  if (r[rec::kStatus.offset] == 0) return std::nullopt;
  return OpenClockIn{*Subject(k, r).number,
                     k,
                     r[rec::kZone.offset],
                     {r[rec::kTimeinHour.offset], r[rec::kTimeinHundredths.offset]}};
}

std::vector<std::optional<ClockReading>> OpenClockInDates(const std::filesystem::path& data_dir,
                                                          std::span<const OpenClockIn> open) {
  std::vector<std::optional<ClockReading>> dates(open.size());
  if (open.empty() || !JournalIsOn(data_dir)) return dates;
  // Every file to its beginning when need be: a supervisor's view may wait for it. A file that
  // cannot be read dates nothing; verify names it.
  std::error_code unread;
  const std::vector<ClockInSearchResult> found = FindClockInEvents(data_dir, open, {}, unread);
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i].found == ClockInFound::kFound) dates[i] = found[i].at.local;
  }
  return dates;
}

}  // namespace ferrow::ops
