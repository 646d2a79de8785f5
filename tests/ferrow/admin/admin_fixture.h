// A private data directory per test, an Admin on it with a simulated clock, and helpers to
// read and plant the files' bytes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ferrow/admin/admin_commands.h"
#include "ferrow/data/calendar.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/data/record_layout.h"
#include "tests/support/record_builder.h"
#include "tests/support/simulated_clock.h"

namespace ferrow::admin::testing_support {

// A record as `add` makes it, with text bytes after each value, so that commands that must not
// touch them can be caught doing so: clocked out, every slot free, every other byte from a
// pattern.
inline Record Employee(const std::string& number, const std::string& first, const std::string& last,
                       std::initializer_list<int> zones) {
  return RecordBuilder::Pattern(static_cast<unsigned>(number.size()))
      .Name(first, last)
      .Number(number)
      .Zones(zones)
      .ClockedOut()
      .SlotsFree()
      .Build();
}

class AdminTest : public ::testing::Test {
 protected:
  Admin MakeAdmin() { return Admin(dir_, clock_, out_, err_); }
  EmployeeStore Store() const { return EmployeeStore(EmployeePath(), LockWaits{}); }
  std::filesystem::path EmployeePath() const { return dir_ / "employee.dat"; }
  std::filesystem::path TcinitPath() const { return dir_ / "tcinit.dat"; }
  Bytes EmployeeBytes() const { return ReadBytes(EmployeePath()); }

  // Runs a command and keeps what it printed.
  template <typename F>
  int Do(F&& command) {
    out_.str("");
    err_.str("");
    Admin admin = MakeAdmin();
    return command(admin);
  }

  void Init() {
    ASSERT_EQ(Do([](Admin& a) { return a.Init({}); }), 0) << err_.str();
  }
  void Plant(const std::vector<Record>& records) { WriteEmployeeFile(EmployeePath(), records); }
  Record RecordAt(std::size_t k) const { return RecordInFile(EmployeePath(), k); }

  ScratchDir scratch_{"admin"};
  const std::filesystem::path dir_ = scratch_.path();
  SimulatedClock clock_{MakeReading(2026, 3, 10, 12, 0)};
  std::ostringstream out_;
  std::ostringstream err_;
};

}  // namespace ferrow::admin::testing_support
