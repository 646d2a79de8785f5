// What ferrow-admin says when a command on whole files is done (init, journal start, demo,
// compact, repair), each without its last line end.
#pragma once

#include <string>

#include "ferrow/ops/compact.h"
#include "ferrow/ops/demo.h"
#include "ferrow/ops/init.h"
#include "ferrow/ops/journal_start.h"
#include "ferrow/ops/repair.h"

namespace ferrow::admin {

std::string DoneText(const ops::InitResult& made);
std::string DoneText(const ops::JournalStartResult& started);
std::string DoneText(const ops::DemoResult& demo);
std::string DoneText(const ops::CompactResult& compacted);
std::string DoneText(const ops::RepairResult& repaired);

}  // namespace ferrow::admin
