// One employee: the record found as the station finds it (find), and with every punch pair by
// day and the hours they make (show).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ferrow/data/timesheet.h"
#include "ferrow/ops/employee.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct FoundEmployee : Reported {
  std::optional<Employee> employee;  // nullopt when no record holds the number
};

// The first record holding the number; no warnings about later ones.
Outcome<FoundEmployee> FindEmployee(const Context& context, const std::string& number);

struct ShownPair {
  int day = 0;
  int slot = 0;
  int in_hour = 0;
  int in_hundredths = 0;
  int out_hour = 0;
  int out_hundredths = 0;
  int zone = 0;
  int worked = 0;      // hundredths; 0 for a damaged pair
  std::string defect;  // why the pair cannot be a station's; empty when it can
};

struct ShowResult : Reported {
  Employee employee;
  std::string stored_number;  // UTF-8, as the record holds it
  admin::ZoneNames zone_names;
  std::vector<ShownPair> pairs;  // by day, then slot
  int total = 0;                 // hundredths of the pairs without a defect
};

Outcome<ShowResult> Show(const Context& context, const std::string& number);

}  // namespace ferrow::ops
