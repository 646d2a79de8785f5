// Files a forgotten clock-out as the station would have at that moment: the 05:00 rule for the
// work day, the first free slot, the open clock-in's zone (or the one given when it has none).
#pragma once

#include <optional>
#include <string>

#include "ferrow/data/timesheet.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct ClockOutArgs {
  std::string number;               // UTF-8, as typed
  std::string at;                   // HH:MM
  std::optional<std::string> date;  // MM-DD; today when absent
  std::optional<std::string> zone;  // the pair's zone when the open clock-in has none
  bool force = false;               // file a shift longer than 16 hours (kLongestShiftHundredths)
  bool after_approval = false;      // file it in an approved pay period (with a reason)
};

struct ClockOutResult : Reported {
  std::string number;  // code page 437
  int in_hour = 0;
  int in_hundredths = 0;
  int out_hour = 0;
  int out_hundredths = 0;
  int zone = 0;
  admin::ZoneNames zone_names;  // as the zone-name file gives them, empty where unreadable
  int day = 0;                  // the work day it is filed under
  int slot = 0;
  int worked = 0;  // hundredths
};

Outcome<ClockOutResult> ClockOut(const Context& context, const ClockOutArgs& args);

}  // namespace ferrow::ops
