// From an empty directory to a timesheet: ferrow-admin makes the files, the station's own
// punch logic clocks employees in and out on a simulated clock, and the report adds up the
// hours the shifts were long.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "admin_fixture.h"
#include "ferrow/admin/admin_cli.h"
#include "ferrow/station/punch.h"
#include "tests/support/fake_panel.h"
#include "tests/support/simulated_clock.h"

namespace ferrow::admin {
namespace {

using testing::HasSubstr;
using testing_support::AdminTest;

class RoundTripTest : public AdminTest {
 protected:
  // One OK press at the station at the given moment.
  void Punch(const std::string& number, const ClockReading& when,
             std::optional<int> choice = std::nullopt) {
    station_clock_.Set(when);
    FakePanel panel;
    panel.TypeNumber(number);
    if (choice) panel.QueueChoice(choice);
    Station station(panel, station_clock_, panel.waiter(), dir_);
    station.PunchTypedNumber();
    for (const auto& e : panel.events()) {
      ASSERT_EQ(e.find("ERROR"), std::string::npos) << e;
      ASSERT_EQ(e.find("not found"), std::string::npos) << e;
    }
  }

  // The admin's command line, as a supervisor types it.
  int Admin(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    args.insert(args.begin(), {"ferrow-admin", "--data-dir", dir_.string()});
    return RunAdmin(args, clock_, out_, err_);
  }

  SimulatedClock station_clock_;
};

TEST_F(RoundTripTest, InitAddPunchReport) {
  ASSERT_EQ(Admin({"init", "--zone", "Warehouse", "--zone", "Shipping"}), 0) << err_.str();
  ASSERT_EQ(Admin({"add", "12", "--first", "Ann", "--last", "Lee", "--zones", "1"}), 0)
      << err_.str();
  ASSERT_EQ(Admin({"add", "7", "--first", "José", "--last", "Muñoz", "--zones", "1,2"}), 0)
      << err_.str();

  // Ann: a day shift on 12-30, and a night shift from 12-31 into the new year.
  Punch("12", MakeReading(2026, 12, 30, 8, 0));
  Punch("12", MakeReading(2026, 12, 30, 16, 30));
  Punch("12", MakeReading(2026, 12, 31, 22, 15));
  Punch("12", MakeReading(2027, 1, 1, 4, 45));  // before 05:00: booked on 12-31
  // José chooses Shipping, then Warehouse, both on 01-02.
  Punch("7", MakeReading(2027, 1, 2, 6, 0), 2);
  Punch("7", MakeReading(2027, 1, 2, 10, 0));
  Punch("7", MakeReading(2027, 1, 2, 10, 30), 1);
  Punch("7", MakeReading(2027, 1, 2, 14, 45));
  // In again on 01-03, not yet out.
  Punch("7", MakeReading(2027, 1, 3, 7, 0), 1);

  ASSERT_EQ(Admin({"report", "--from", "12-30", "--to", "01-02"}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "Hours worked from 12-30 to 01-02 (across the new year)\n\n"
            "Number  Name        Date   Zone         Hours\n"
            "12      Ann Lee     12-30  1 Warehouse   8.50\n"
            "12      Ann Lee     12-31  1 Warehouse   6.50\n"
            "12      Ann Lee     Total               15.00\n"
            "7       José Muñoz  01-02  1 Warehouse   4.25\n"
            "7       José Muñoz  01-02  2 Shipping    4.00\n"
            "7       José Muñoz  Total                8.25\n");

  ASSERT_EQ(Admin({"list"}), 0);
  EXPECT_THAT(out_.str(), HasSubstr("7       José Muñoz  1,2    in since 01-03 07:00, zone 1 "
                                    "(Warehouse)"));
  // The supervisor files José's forgotten clock-out; the station then clocks him in again.
  clock_.Set(MakeReading(2027, 1, 4, 9, 0));
  ASSERT_EQ(Admin({"clock-out", "7", "--at", "15:00", "--date", "01-03"}), 0) << err_.str();
  ASSERT_EQ(Admin({"report", "--from", "01-03", "--to", "01-03", "--csv"}), 0);
  EXPECT_THAT(out_.str(), HasSubstr("7,José,Muñoz,01-03,1,Warehouse,8.00,,\r\n"));
  ASSERT_EQ(Admin({"check"}), 0) << out_.str();
  Punch("7", MakeReading(2027, 1, 4, 9, 5), 2);
  ASSERT_EQ(Admin({"show", "7"}), 0);
  EXPECT_THAT(out_.str(), HasSubstr("Status: in since 01-04 09:05, zone 2 (Shipping)"));
}

}  // namespace
}  // namespace ferrow::admin
