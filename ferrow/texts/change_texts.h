// What ferrow-admin says when a change is done, one sentence each (no line end); the web
// console shows the same sentence after a fix.
#pragma once

#include <string>

#include "ferrow/ops/add.h"
#include "ferrow/ops/clear.h"
#include "ferrow/ops/clock_out.h"
#include "ferrow/ops/edit.h"
#include "ferrow/ops/period.h"
#include "ferrow/ops/remove.h"
#include "ferrow/ops/shift_input.h"
#include "ferrow/ops/zones.h"

namespace ferrow::admin {

std::string DoneText(const ops::AddResult& added);
std::string DoneText(const ops::EditResult& edited);
std::string DoneText(const ops::RemoveResult& removed);
std::string DoneText(const ops::ClearResult& cleared);
std::string DoneText(const ops::ClockOutResult& filed);
std::string DoneText(const ops::SetZoneResult& named);
// A shift added, changed or deleted.
std::string DoneText(const ops::ShiftResult& corrected);
std::string DoneText(const ops::PeriodApproveResult& approved);
std::string DoneText(const ops::PeriodReopenResult& reopened);

// "zone 3 (Shipping)", or "zone 3" when it has no name.
std::string ZoneText(int zone, const ZoneNames& names);

}  // namespace ferrow::admin
