// What the tests of the supervisor's operations share: a data directory of their own with the
// clock at 2026-03-10 18:00 and the operations' context on them, employee records planted there
// and read back, and the refusal of an outcome as a value to compare.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "ferrow/data/calendar.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/ops/operation.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/simulated_clock.h"

namespace ferrow::ops::testing_support {

// Ann Lee, clocked out, permitted `zones`, every slot free.
Record Employee(const std::string& number, std::initializer_list<int> zones);

// The whole records of the employee file `file`, in order.
std::vector<Record> ReadRecords(const std::filesystem::path& file);

// The refusal of `outcome`; nothing when it did what was asked.
template <typename Result>
std::optional<Refusal> RefusalOf(const Outcome<Result>& outcome) {
  if (outcome) return std::nullopt;
  return outcome.error();
}

class OpsTest : public ::testing::Test {
 protected:
  // The employee file of `records` and the zone file, in the data directory.
  void Plant(const std::vector<Record>& records) const;

  ScratchDir scratch_{"ferrow-ops"};
  const std::filesystem::path dir_ = scratch_.path();
  SimulatedClock clock_{MakeReading(2026, 3, 10, 18, 0)};
  const Context context_{dir_, clock_, kDefaultLockWait, nullptr, std::nullopt, std::nullopt};
};

}  // namespace ferrow::ops::testing_support
