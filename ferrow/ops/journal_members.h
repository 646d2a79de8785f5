// The members of the employee changes' journal events that more than one operation writes.
#pragma once

#include "ferrow/data/record_layout.h"
#include "ferrow/journal/events.h"

namespace ferrow::ops {

// First and last name and zones, as add and remove record them.
EmployeeNamed Named(const Record& record);

// Each field an edit changed, with its old and its new value.
EditEvent Changes(const Record& before, const Record& after);

}  // namespace ferrow::ops
