// One employee as the operations hand it out: the record's fields as UTF-8 texts and numbers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ferrow/data/calendar.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/data/record_layout.h"

namespace ferrow::ops {

struct Employee {
  std::size_t record = 0;
  std::string number;  // as the tables show it: "(removed)" for a removed employee
  std::string first;
  std::string last;
  admin::ZoneSet zones{};  // the zones whose flag byte is 1
  std::string zones_text;  // "1,3,5", as ZonesText gives it
  bool removed = false;
  bool clocked_in = false;
  int zone = 0;  // of the open clock-in
  int in_hour = 0;
  int in_hundredths = 0;
  // The open clock-in's local date and time, where the journal dates it (clock_in_date.h).
  std::optional<ClockReading> in_since;

  std::string FullName() const { return first + " " + last; }
};

Employee EmployeeOf(std::size_t k, const Record& record);

}  // namespace ferrow::ops
