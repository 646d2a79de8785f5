/*
 * Writes employee files and zone-name files with chosen faults, then compares the findings of
 * CheckEmployeeFile and CheckTcinit, turned into text, with the expected records, offsets and
 * wording. Files are put in place first, since the checks read them from disk. Two tests also run
 * Admin::Check, for its exit code and what it prints to which stream. Findings that depend on the
 * present need a CheckClock, and one test runs the same file with and without it.
 */
#include "ferrow/ops/record_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "admin_fixture.h"
#include "ferrow/data/zone_file.h"
#include "tests/support/zone_names.h"

namespace ferrow::admin {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::AdminTest;
using testing_support::Employee;

// Keeps the order of the findings, so an ElementsAre on the result also tests the order in which
// the check reports.
std::vector<std::string> Texts(const std::vector<Finding>& findings) {
  std::vector<std::string> texts;
  for (const auto& f : findings) texts.push_back(FindingText(f));
  return texts;
}

class CheckTest : public AdminTest {
 protected:
  // The start of a finding's text about the employee file; the expected texts are built on it
  // because the path differs with the fixture's directory.
  std::string File() const { return EmployeePath().string() + ": "; }
};

TEST_F(CheckTest, ACleanDataSetHasNoFindingsAndExitsWith0) {
  Init();
  Plant({Employee("12", "Ann", "Lee", {1}), Employee("7", "Bo", "Ek", {2})});
  // An empty result needs both files in good order: a missing zone-name file is a finding too, as
  // ZoneNameFile shows.
  EXPECT_TRUE(CheckEmployeeFile(Store()).empty());
  EXPECT_TRUE(CheckTcinit(TcinitPath()).empty());
  EXPECT_EQ(Do([](Admin& a) { return a.Check(); }), 0);
  EXPECT_THAT(out_.str(), HasSubstr("No problems found"));
}

TEST_F(CheckTest, EveryKindOfRecordInconsistencyWithItsOffset) {
  Record r = Employee("12", "Ann", "Lee", {1});
  r[rec::kCity.offset] = 21;     // capacity 20
  // The zone byte is what marks a slot as used, so a zone of 1 over a pair whose length byte is 0
  // must be reported.
  r[PairZoneOffset(0, 10)] = 1;  // used, length byte 0
  r[PunchPairOffset(0, 10)] = 0;
  r[PairZoneOffset(1, 10)] = 2;  // used, out hundredths 99
  const std::size_t p = PunchPairOffset(1, 10);
  // Length byte 4, then in 8.00 and out 9.99: only the last byte is wrong, as hundredths go up to
  // 98.
  r[p] = 4, r[p + 1] = 8, r[p + 2] = 0, r[p + 3] = 9, r[p + 4] = 99;
  r[PairZoneOffset(0, 60)] = 11;  // a zone that does not exist
  const std::size_t p60 = PunchPairOffset(0, 60);
  // A sound pair, 8.00 to 9.00, so that zone 11 is the only finding of this slot.
  r[p60] = 4, r[p60 + 1] = 8, r[p60 + 2] = 0, r[p60 + 3] = 9, r[p60 + 4] = 0;
  r[PairZoneOffset(2, 10)] = 255;  // free: its pair bytes do not matter
  r[rec::kStatus.offset] = 2;      // clocked in, zone 0, hour 24
  r[rec::kTimeinHour.offset] = 24;
  Record empty = Employee(std::string(1, '\0'), "No", "Number", {1});  // length 1: not removed
  // Differs from record 1's "ab" in case only, and still counts as the same number; the finding
  // falls on the later record, which a search from the front never reaches.
  Record twin = Employee("AB", "Twin", "Two", {1});
  Plant({r, Employee("ab", "Twin", "One", {1}), empty, twin});
  // Offsets count from the start of the file: with records of 22283 bytes, record 3 starts at
  // 66849 and its number field at 66849 + 82 = 66931.
  const std::uint64_t k3 = 3 * kRecordSize;
  EXPECT_THAT(
      Texts(CheckEmployeeFile(Store())),
      ElementsAre(
          File() + "record 0 (number 12), offset 119: city: length byte 21 is over its capacity "
                   "of 20",
          File() + "record 0 (number 12), offset 226: open clock-in with zone 0 (not a zone 1 "
                   "to 10)",
          File() + "record 0 (number 12), offset 228: open clock-in hour 24 is over 23",
          File() + "record 0 (number 12), offset " + std::to_string(PunchPairOffset(0, 10)) +
              ": 01-10 (day 10) slot 0: punch pair length byte 0 is not 4",
          File() + "record 0 (number 12), offset " + std::to_string(PunchPairOffset(1, 10)) +
              ": 01-10 (day 10) slot 1: punch pair out hundredths 99 are over 98",
          File() + "record 0 (number 12), offset " + std::to_string(PairZoneOffset(0, 60)) +
              ": 02-29/03-01 (day 60) slot 0: pair zone 11 is not a zone 1 to 10",
          File() + "record 2, offset " + std::to_string(2 * kRecordSize + 82) +
              ": the employee number is empty: the station never finds it",
          File() + "record 3 (number AB), offset " + std::to_string(k3 + 82) +
              ": record 1 has the same employee number: the station never finds this one"));
}

// What the file alone can tell of the present: a pair whose clock times run backwards on the
// night the clocks went back is the short shift it is (02:40 CEST to 02:10 CET: half an hour),
// the same pair on another day is a mistyped clock-out, and an open clock-in that is the
// clock-in of today's last pair is a clock-out cut short before it cleared it.
TEST_F(CheckTest, AShiftAcrossTheClockChangeAndAClockOutCutShort) {
  Record r = Employee("12", "Ann", "Lee", {1});
  // Times are stored in hundredths of an hour: 2.67 to 2.17 is -0.50, which wraps past midnight to
  // 23.50; the hour gained on day 298 makes it 0.50 instead.
  WritePunchPair(r, 0, 298, {2, 67, 2, 17}, 1);  // 02:40 to 02:10
  WritePunchPair(r, 0, 100, {2, 67, 2, 17}, 1);
  // Same day, zone and in time as the open clock-in below, which is how a clock-out cut short is
  // recognised.
  WritePunchPair(r, 0, 150, {8, 0, 16, 50}, 1);
  WriteClockIn(r, {.zone = 1, .hour = 8, .hundredths = 0});
  Record earlier = Employee("13", "Bo", "Ek", {1});  // clocked in after an earlier pair of today
  WritePunchPair(earlier, 0, 150, {8, 0, 12, 0}, 1);
  // This later pair makes 13.00 the last clock-in of the day, so the open 8.00, though equal to
  // slot 0's, must give no finding.
  WritePunchPair(earlier, 1, 150, {13, 0, 16, 50}, 1);
  WriteClockIn(earlier, {.zone = 1, .hour = 8, .hundredths = 0});
  Plant({r, earlier});
  // Today is day 150, and only day 298 has a change of offset, an hour back in seconds.
  const CheckClock clock{150, 1700, [](int day) { return day == 298 ? -3600L : 0L; }};
  EXPECT_THAT(
      Texts(CheckEmployeeFile(Store(), clock)),
      testing::UnorderedElementsAre(
          File() + "record 0 (number 12), offset 225: the open clock-in is that of the pair "
                   "filed 05-30 slot 0: a clock-out cut short before it cleared the clock-in "
                   "(the employee's next punch finishes it; clear also does)",
          HasSubstr("(day 100) slot 0: a shift of 23.50 hours, longer than 16"),
          HasSubstr("(day 298) slot 0: a shift of 0.50 hours across the night the clocks went "
                    "back, which the timesheets count as 23.50 (its clock times run backwards)")));
  // Rules out just these two kinds of finding; others, such as an overlong shift, may still be
  // there.
  EXPECT_THAT(Texts(CheckEmployeeFile(Store())),
              testing::Each(testing::Not(
                  testing::AnyOf(HasSubstr("clocks went back"), HasSubstr("cut short")))))
      << "without the present: neither is told";
}

TEST_F(CheckTest, APartialTailAndAnOverlongNumberLength) {
  Record r = Employee("12", "Ann", "Lee", {1});
  r[rec::kEmpnumber.offset] = 6;
  Bytes bytes = EmployeeFileBytes({r});
  // Five bytes past the one whole record, so the tail's finding stands at offset 22283, where that
  // record ends.
  bytes.resize(bytes.size() + 5, 0);
  WriteBytes(EmployeePath(), bytes);
  const auto texts = Texts(CheckEmployeeFile(Store()));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_THAT(texts[0], HasSubstr("offset 82: empnumber: length byte 6 is over its capacity of 5"));
  EXPECT_EQ(texts[1], File() +
                          "offset 22283: a partial record of 5 bytes (the file is not a "
                          "whole number of 22283-byte records); ferrow-admin repair cuts it off "
                          "and keeps its bytes in a side file");
  EXPECT_EQ(ReadBytes(EmployeePath()), bytes);  // check changes nothing
}

TEST_F(CheckTest, ZoneNameFile) {
  // Fields are 21 bytes apart, zone 2's at 42: zone 4's starts at 84, inside the 100 bytes, and
  // zone 5's at 105, past them. Zone 4's length byte of 0 makes its name whole, though empty.
  WriteBytes(TcinitPath(), Bytes(100, 0));
  auto texts = Texts(CheckTcinit(TcinitPath()));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], TcinitPath().string() +
                          ": offset 100: the file has 100 bytes, fewer than the 231 that hold "
                          "the ten zone names: zones 5 to 10 have no name");
  // A file cut short after zone 4's name, as the station reads it: zone 4 is named.
  const ZoneRecord full = ZoneFileBytes();
  Bytes cut(full.begin(), full.begin() + 100);
  WriteBytes(TcinitPath(), cut);
  EXPECT_THAT(Texts(CheckTcinit(TcinitPath())),
              ElementsAre(HasSubstr("231 that hold the ten zone names: zones 5 to 10 have no "
                                    "name")));
  // Cut just after the last name: every name is there, the last field is not whole.
  cut.assign(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(ZoneNameField(10).offset + 1 +
                                                                      kZoneNames[9].size()));
  WriteBytes(TcinitPath(), cut);
  // The bytes missing here are only the padding after zone 10's name (kZoneNames counts from 0, so
  // its name is at index 9), hence no zone is reported as unnamed.
  EXPECT_THAT(
      Texts(CheckTcinit(TcinitPath())),
      ElementsAre(HasSubstr("names: every name is whole, only the last field is cut short")));
  Bytes names(kZoneRecordSize, 0);
  // The other length bytes stay 0, which is no fault, so the single finding is zone 2's at offset
  // 21 * 2 = 42.
  names[21 * 2] = 30;
  WriteBytes(TcinitPath(), names);
  EXPECT_THAT(Texts(CheckTcinit(TcinitPath())),
              ElementsAre(TcinitPath().string() +
                          ": offset 42: zone 2 name: length byte 30 is over its capacity of 20"));
  // A missing file must come back as a finding, not as an exception or an empty result.
  std::filesystem::remove(TcinitPath());
  EXPECT_THAT(Texts(CheckTcinit(TcinitPath())), ElementsAre(HasSubstr("cannot open")));
}

TEST_F(CheckTest, FindingsGoToStandardOutputAndExitWith1) {
  Init();
  Plant({Employee("12", "A", "B", {1}), Employee("12", "C", "D", {1})});
  const Bytes before = ReadBytes(EmployeePath());
  // The findings go to standard output and the count to standard error, so the list can be
  // redirected by itself.
  EXPECT_EQ(Do([](Admin& a) { return a.Check(); }), 1);
  EXPECT_THAT(out_.str(), HasSubstr("record 1 (number 12)"));
  EXPECT_THAT(err_.str(), HasSubstr("1 problem found"));
  EXPECT_EQ(ReadBytes(EmployeePath()), before);
}

}  // namespace
}  // namespace ferrow::admin
