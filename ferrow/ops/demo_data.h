// The demo data set: ten job types of a small warehouse business and six employees, some with
// one permitted zone and some with several, one of them clocked in, with a few shifts already
// filed on the work days before "today" (a night shift among them), so that list, show and
// report have something to show and the station both clock-ins and clock-outs to try.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "ferrow/data/record_layout.h"

namespace ferrow::admin {

struct DemoData {
  std::array<std::string, kZoneCount> zone_names;  // UTF-8
  std::vector<Record> records;
  std::string hint;  // which employee numbers to try, and what each shows
};

// The data set for a station whose work day is `today` (1..365).
DemoData BuildDemo(int today);

}  // namespace ferrow::admin
