/*
 * Checks how typed names, zone lists and numbers become the bytes of an employee record, and how
 * those bytes are shown again. Refusals go through one helper that demands a usage error and hands
 * back its message for matching. The record tests build a record with NewRecord and then set
 * single bytes by field offset, to reach states that the record functions would not produce from
 * typed values.
 */
#include "ferrow/data/employee_fields.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ferrow/data/data_files.h"

namespace ferrow::admin {
namespace {

using testing::HasSubstr;

// Runs f and returns the message of the AdminError it must throw. The checks here do not abort,
// because a fatal assertion cannot be used in a function that returns a value; without an error
// the test fails and the caller gets an empty text.
std::string UsageError(const std::function<void()>& f) {
  try {
    f();
  } catch (const AdminError& e) {
    EXPECT_EQ(e.Code(), kExitUsage);
    return e.what();
  }
  ADD_FAILURE() << "no error";
  return "";
}

TEST(EmployeeFields, TextsBecomeCodePage437WithinTheirCapacity) {
  EXPECT_EQ(ToFieldText("Zoë Muñoz", "--first", 20), "Zo\x89 Mu\xA4oz");
  EXPECT_EQ(ToFieldText("", "--first", 20), "");
  // The capacity counts stored bytes, not typed ones: these letters take 40 bytes in UTF-8 and 20
  // in code page 437.
  EXPECT_EQ(ToFieldText("éééééééééééééééééééé", "--first", 20).size(), 20u);  // 20 characters
  EXPECT_THAT(UsageError([] { ToFieldText("ééééééééééééééééééééé", "--first", 20); }),
              HasSubstr("--first: \"ééééééééééééééééééééé\" has 21 characters; at most 20 fit"));
  EXPECT_THAT(UsageError([] { ToFieldText("Ł", "--last", 20); }),
              HasSubstr("--last: Ł (U+0141) cannot be stored"));
  EXPECT_THAT(UsageError([] { ToFieldText("a\tb", "--last", 20); }), HasSubstr("U+0009 cannot"));
  // The explicit length 3 keeps the zero byte; built from the bare literal, the string would end
  // after "a".
  EXPECT_THAT(UsageError([] { ToFieldText(std::string("a\0b", 3), "--last", 20); }),
              HasSubstr("zero byte"));
  EXPECT_THAT(UsageError([] { ToFieldText("\xFF", "--last", 20); }), HasSubstr("is not UTF-8"));
}

TEST(EmployeeFields, ZoneLists) {
  const ZoneSet zones = ParseZones("1,3, 10");
  for (int z = 1; z <= kZoneCount; ++z) EXPECT_EQ(zones[z - 1], z == 1 || z == 3 || z == 10) << z;
  for (const char* bad : {"", "0", "11", "1,", ",1", "1;2", "x", "1.5", "-1", "100000000000"}) {
    SCOPED_TRACE(bad);
    EXPECT_THAT(UsageError([&] { ParseZones(bad); }), HasSubstr("zones are 1 to 10"));
  }
}

TEST(EmployeeFields, NumbersMatchAsTheStationMatchesThem) {
  Record r = NewRecord("AB7", "A", "B", ZoneSet{});
  EXPECT_TRUE(HoldsNumber(r, "ab7"));
  EXPECT_TRUE(HoldsNumber(r, "AB7"));
  EXPECT_FALSE(HoldsNumber(r, "AB"));
  EXPECT_FALSE(HoldsNumber(r, "AB70"));
  const Record empty = NewRecord("", "A", "B", ZoneSet{});
  EXPECT_FALSE(HoldsNumber(empty, ""));
}

TEST(EmployeeFields, ZonesTextNamesPermittedAndChoosableZones) {
  Record r = NewRecord("1", "A", "B", ZoneSet{true, false, true});
  EXPECT_EQ(ZonesText(r), "1,3");
  // Flag bytes count from zero, so offsets 6 and 7 belong to zones 7 and 8. A value other than 0
  // and 1 lists the zone as choosable, not as permitted.
  r[rec::kFlag.offset + 6] = 2;
  r[rec::kFlag.offset + 7] = 255;
  EXPECT_EQ(ZonesText(r), "1,3 (also choosable: 7,8)");
  // An empty set must clear the choosable flags of zones 7 and 8 too, or the text would not be
  // "none".
  SetZones(r, ZoneSet{});
  EXPECT_EQ(ZonesText(r), "none");
  r[rec::kFlag.offset + 4] = 9;
  EXPECT_EQ(ZonesText(r), "(also choosable: 5)");
}

}  // namespace
}  // namespace ferrow::admin

namespace ferrow::admin {
namespace {

// Removal empties the number's length byte; the characters stay, followed by whatever the
// field held after them.
TEST(EmployeeFields, ARemovedRecordKeepsTheNumbersCharactersUpToTheFirstBlank) {
  const struct {
    const char* field;  // the five characters after the length byte
    const char* kept;
  } kCases[] = {
      {"1025\0", "1025"}, {"1025 ", "1025"}, {"7 9xy", "7"}, {"7\t9xy", "7"}, {"10250", "10250"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kept);
    Record r = NewRecord("1", "Al", "Bo", ZoneSet{});
    // Copies by count, so the zero byte in the first row goes into the field as well; the 1 skips
    // the length byte.
    std::copy_n(c.field, 5, r.begin() + rec::kEmpnumber.offset + 1);
    r[rec::kEmpnumber.offset] = 0;
    EXPECT_EQ(KeptNumber(r), c.kept);
    EXPECT_EQ(NumberText(r), kRemovedNumberText);
  }
  Record live = NewRecord("1025", "Al", "Bo", ZoneSet{});
  // A stray fifth character beyond the length of 4 must not turn the number into "10259".
  live[rec::kEmpnumber.offset + 5] = '9';
  EXPECT_EQ(KeptNumber(live), "1025") << "an employee's number has its length";
}

}  // namespace
}  // namespace ferrow::admin
