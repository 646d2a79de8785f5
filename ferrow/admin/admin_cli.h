// The command line of ferrow-admin (CLI11): the global --data-dir, one subcommand per command,
// --help on each. Bad usage (an unknown command or option, a missing argument) ends with exit
// code 2 and a hint on standard error; the commands themselves decide 0, 1 or 2.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "ferrow/data/calendar.h"

namespace ferrow::admin {

// args[0] is the program's name.
int RunAdmin(const std::vector<std::string>& args, const Clock& clock, std::ostream& out,
             std::ostream& err);

}  // namespace ferrow::admin
