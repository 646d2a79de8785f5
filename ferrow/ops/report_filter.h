// Whose hours a report gives: the employees a test keeps (every one when there is none), and
// only the hours in one zone when a zone (1..10) is given. ferrow-admin's reports give everyone;
// the web console's timesheets search.
#pragma once

#include <functional>
#include <string>

namespace ferrow::ops {

struct ReportFilter {
  std::function<bool(const std::string& number, const std::string& full_name)> employees;
  int zone = 0;

  bool Keeps(const std::string& number, const std::string& full_name) const {
    return !employees || employees(number, full_name);
  }
};

}  // namespace ferrow::ops
