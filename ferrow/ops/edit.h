// Changes the named fields of an employee, only those; a new number must be free.
#pragma once

#include <optional>
#include <string>

#include "ferrow/ops/employee.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct EditArgs {
  std::string number;  // UTF-8, as typed
  std::optional<std::string> first;
  std::optional<std::string> last;
  std::optional<std::string> zones;  // "1,3,5"
  std::optional<std::string> new_number;
  // The fields are a whole form (the web console's): those the record holds already, and a
  // new number equal to `number`, are no change, and a form that changes nothing writes
  // nothing (EditResult::unchanged).
  bool whole_form = false;
};

struct EditResult : Reported {
  std::string number;      // as asked for, code page 437
  Employee changed;        // as the record is now
  bool unchanged = false;  // a whole form as the record: nothing written, no event
};

Outcome<EditResult> Edit(const Context& context, const EditArgs& args);

}  // namespace ferrow::ops
