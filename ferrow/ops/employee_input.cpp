/*
 * Checks typed numbers and names for blanks, then hands them to the admin converters for the
 * stored form.
 */
#include "ferrow/ops/employee_input.h"

#include "ferrow/data/data_files.h"
#include "ferrow/data/employee_fields.h"

namespace ferrow::ops {

std::string ToNewNumber(std::string_view utf8, std::string_view option) {
  // Tabs and line breaks are refused like spaces, wherever they stand.
  if (utf8.find_first_of(" \t\r\n\v\f") != std::string_view::npos) {
    admin::BadUsage(std::string(option) + " \"" + std::string(utf8) +
                    "\": an employee number holds no spaces (the employee types it at the "
                    "station)");
  }
  return admin::ToEmployeeNumber(utf8);
}

std::string ToName(std::string_view utf8, std::string_view option, std::size_t capacity) {
  // The empty test comes first because front and back need at least one character; an empty name
  // goes on to ToFieldText.
  if (!utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' ')) {
    admin::BadUsage(std::string(option) + " \"" + std::string(utf8) +
                    "\": a name does not begin or end with a space");
  }
  return admin::ToFieldText(utf8, option, capacity);
}

}  // namespace ferrow::ops
