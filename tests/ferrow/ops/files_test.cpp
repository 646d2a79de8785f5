// The operations on whole files and the report answer with what they found and did.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ferrow/ops/check.h"
#include "ferrow/ops/compact.h"
#include "ferrow/ops/init.h"
#include "ferrow/ops/repair.h"
#include "ferrow/ops/report.h"
#include "tests/support/record_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/simulated_clock.h"
#include "tests/support/zone_names.h"

namespace ferrow::ops {
namespace {

using testing::HasSubstr;

Record Employee(const std::string& number) {
  return RecordBuilder().Name("A", "B").Number(number).Zones({1}).ClockedOut().SlotsFree().Build();
}

class FilesTest : public ::testing::Test {
 protected:
  std::filesystem::path EmployeeFile() const { return dir_ / kEmployeeFileName; }

  ScratchDir scratch_{"ferrow-ops-files"};
  const std::filesystem::path dir_ = scratch_.path();
  SimulatedClock clock_{MakeReading(2026, 3, 10, 18, 0)};
  const Context context_{dir_, clock_, kDefaultLockWait, nullptr, std::nullopt, std::nullopt};
};

TEST_F(FilesTest, InitSaysWhichFileItKeptAndRefusesToKeepBoth) {
  const auto made = Init(context_, {{"Dock"}, false});
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_FALSE(made->kept_employees);
  EXPECT_FALSE(made->kept_zones);
  std::filesystem::remove(EmployeeFile());
  const auto again = Init(context_, {});
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_FALSE(again->kept_employees);
  EXPECT_TRUE(again->kept_zones);
  const auto refused = Init(context_, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, admin::kExitFailed);
  EXPECT_THAT(refused.error().message, HasSubstr("exists already, and so does tcinit.dat"));
}

TEST_F(FilesTest, CompactAndRepairCountWhatTheyDid) {
  WriteEmployeeFile(EmployeeFile(),
                    {Employee("1"), RecordBuilder(Employee("2")).Removed().Build(), Employee("3")});
  WriteZoneFile(dir_ / kZoneFileName);
  const auto compacted = Compact(context_, false);
  ASSERT_TRUE(compacted) << compacted.error().message;
  EXPECT_EQ(compacted->dropped, 1u);
  EXPECT_EQ(compacted->kept, 2u);

  std::filesystem::resize_file(EmployeeFile(), 2 * kRecordSize + 7);
  const auto repaired = Repair(context_);
  ASSERT_TRUE(repaired) << repaired.error().message;
  EXPECT_EQ(repaired->tail_bytes, 7u);
  EXPECT_EQ(repaired->whole, 2u);
  EXPECT_EQ(std::filesystem::file_size(repaired->side), 7u);
  EXPECT_EQ(std::filesystem::file_size(EmployeeFile()), 2 * kRecordSize);
}

TEST_F(FilesTest, TheDayReportSumsDaysAndNamesThePairsItLeftOut) {
  WriteEmployeeFile(
      EmployeeFile(),
      {RecordBuilder(Employee("1"))
           .Pair(0, 68, {.in_hour = 8, .out_hour = 12}, 1)
           .Pair(0, 69, {.in_hour = 9, .out_hour = 10, .out_hundredths = 50}, 2)
           .Pair(1, 69, {.in_hour = 9, .in_hundredths = 99, .out_hour = 10}, 2)
           .Build(),
       RecordBuilder(Employee("2")).Pair(0, 69, {.in_hour = 7, .out_hour = 8}, 1).Build()});
  WriteZoneFile(dir_ / kZoneFileName);
  const auto report = DayReport(context_, {68, 69});
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(report->days, (std::vector<int>{68, 69}));
  EXPECT_EQ(report->day_totals, (std::vector<int>{400, 250}));
  ASSERT_EQ(report->left_out.size(), 1u);
  EXPECT_EQ(report->left_out[0].record, 0u);
  EXPECT_EQ(report->left_out[0].slot, 1);
  EXPECT_EQ(report->left_out[0].defect, "in hundredths 99 are over 98");

  const auto checked = Check(context_);
  ASSERT_TRUE(checked) << checked.error().message;
  ASSERT_EQ(checked->findings.size(), 1u);
  EXPECT_EQ(checked->findings[0].record, 0u);
}

}  // namespace
}  // namespace ferrow::ops
