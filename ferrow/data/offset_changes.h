// Whether the local zone changes its UTC offset (summer time begins or ends) inside a range of
// work days: the employee file holds clock times only, so a shift across such a change counts
// its clock difference, not the time worked.
#pragma once

#include <vector>

namespace ferrow {

// The first work day (1..365) of `days` across which the local UTC offset changes, or 0. Work
// day N runs from 05:00 on day N to 05:00 on day N + 1; the days are of `year`, and when the
// range runs across the new year (a later day before an earlier one) the days before the wrap
// are of the year before.
int FirstOffsetChange(int year, const std::vector<int>& days);

// How far the local UTC offset moves across work day `day` (1..365) of `year`, in seconds:
// -3600 across the night summer time ends, 3600 across the night it begins, else 0.
long OffsetChangeAcross(int year, int day);

}  // namespace ferrow
