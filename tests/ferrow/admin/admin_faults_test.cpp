// What a new supervisor types wrong and ferrow-admin now refuses: a clock-out ahead of the
// clock or one that makes a shift of a day, --zone over a zone already open, numbers and names
// with blanks that the station would never match; and check naming a shift over 16 hours.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "admin_fixture.h"
#include "ferrow/journal/journal.h"

namespace ferrow::admin {
namespace {

using testing::HasSubstr;
using testing_support::AdminTest;
using testing_support::Employee;

class AdminFaultsTest : public AdminTest {
 protected:
  // Employee 12 clocked in to zone `zone` at 08:00; the clock reads 12:00 on 03-10.
  void ClockedIn(int zone = 3) {
    if (!std::filesystem::exists(TcinitPath())) Init();
    Record r = Employee("12", "Ann", "Lee", {3});
    WriteClockIn(r, {.zone = static_cast<std::uint8_t>(zone), .hour = 8});
    Plant({r});
    // A file planted anew: without the journal, whose events were about the one before.
    std::filesystem::remove_all(JournalDir(dir_));
  }
};

TEST_F(AdminFaultsTest, ClockOutRefusesATimeAheadOfTheClockAndADayLongShift) {
  const struct {
    const char* what;
    ClockOutOptions options;
    int code;
    const char* error;  // nullptr: filed
  } kCases[] = {
      {"later today", {"12", "12:01", {}, {}}, 1, "--at 12:01 is later than now (12:00)"},
      {"later today, date given", {"12", "13:00", "03-10", {}}, 1, "later than now"},
      {"earlier today", {"12", "11:59", {}, {}}, 0, nullptr},
      {"earlier than the clock-in: 23 hours",
       {"12", "07:00", "03-10", {}},
       1,
       "a shift from 08:00 to 07:00 would be 23.00 hours, more than 16"},
      {"the same, forced", {"12", "07:00", "03-10", {}, true}, 0, nullptr},
      {"16 hours exactly, on another day", {"12", "00:00", "03-09", {}}, 0, nullptr},
      {"--zone over an open zone",
       {"12", "11:00", {}, "4"},
       1,
       "the open clock-in has zone 3; --zone is only for a clock-in without one"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ClockedIn();
    const Bytes before = EmployeeBytes();
    EXPECT_EQ(Do([&](Admin& a) { return a.ClockOut(c.options); }), c.code) << err_.str();
    if (c.error) {
      EXPECT_THAT(err_.str(), HasSubstr(c.error));
      EXPECT_EQ(EmployeeBytes(), before);
    } else {
      EXPECT_EQ(RecordAt(0)[rec::kStatus.offset], 0);
    }
  }
}

TEST_F(AdminFaultsTest, CheckNamesAFiledShiftOverSixteenHours) {
  ClockedIn();
  ASSERT_EQ(Do([](Admin& a) { return a.ClockOut({"12", "07:00", "03-10", {}, true}); }), 0);
  EXPECT_EQ(Do([](Admin& a) { return a.Check(); }), 1);
  EXPECT_THAT(out_.str(),
              HasSubstr("03-10 (day 69) slot 0: a shift of 23.00 hours, longer than 16"));
}

TEST_F(AdminFaultsTest, NumbersWithBlanksAndNamesWithBlankEndsAreRefused) {
  Init();
  const struct {
    AddOptions add;
    const char* error;
  } kCases[] = {
      {{" 12", "Ann", "Lee", "1"}, "holds no spaces"},
      {{"12 ", "Ann", "Lee", "1"}, "holds no spaces"},
      {{"1 2", "Ann", "Lee", "1"}, "holds no spaces"},
      {{"12", " Ann", "Lee", "1"}, "--first \" Ann\": a name does not begin or end with a space"},
      {{"12", "Ann", "Lee ", "1"}, "--last \"Lee \""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Do([&](Admin& a) { return a.Add(c.add); }), 2);
    EXPECT_THAT(err_.str(), HasSubstr(c.error));
    EXPECT_TRUE(EmployeeBytes().empty());
  }
  ASSERT_EQ(Do([](Admin& a) { return a.Add({"12", "Mary Ann", "Lee", "1"}); }), 0) << err_.str();
  EditOptions e;
  e.number = "12";
  e.new_number = "1 2";
  EXPECT_EQ(Do([&](Admin& a) { return a.Edit(e); }), 2);
  EXPECT_THAT(err_.str(), HasSubstr("holds no spaces"));
}

}  // namespace
}  // namespace ferrow::admin
