// ferrow-admin: the supervisor's tool for the station's data files, on the machine's clock.
#include <iostream>
#include <string>
#include <vector>

#include "ferrow/admin/admin_cli.h"
#include "ferrow/data/calendar.h"

int main(int argc, char** argv) {
  const ferrow::SystemClock clock;
  return ferrow::admin::RunAdmin(std::vector<std::string>(argv, argv + argc), clock, std::cout,
                                 std::cerr);
}
