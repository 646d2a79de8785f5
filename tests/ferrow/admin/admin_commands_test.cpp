#include "ferrow/admin/admin_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "admin_fixture.h"
#include "ferrow/admin/dates.h"
#include "ferrow/admin/timesheet.h"

namespace ferrow::admin {
namespace {

using testing::HasSubstr;
using testing_support::AdminTest;
using testing_support::Bytes;
using testing_support::Differences;
using testing_support::Employee;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

std::string ZoneName(const Bytes& tcinit, int z) { return DecodeZoneNames(tcinit).zone[z - 1]; }

// --- init, zones, zone ---

TEST_F(AdminTest, InitWritesAnEmptyEmployeeFileAndTenZoneNames) {
  ASSERT_EQ(Do([](Admin& a) { return a.Init({{"Warehouse", "Café"}, false}); }), 0) << err_.str();
  EXPECT_TRUE(EmployeeBytes().empty());
  const Bytes tcinit = ReadBytes(TcinitPath());
  ASSERT_EQ(tcinit.size(), kTcbufSize);
  EXPECT_EQ(ZoneName(tcinit, 1), "Warehouse");
  EXPECT_EQ(ZoneName(tcinit, 2), "Caf\x82");  // é in code page 437
  EXPECT_EQ(ZoneName(tcinit, 3), "Zone 3");
  EXPECT_EQ(ZoneName(tcinit, 10), "Zone 10");
  for (std::size_t i = 0; i < 21; ++i) EXPECT_EQ(tcinit[i], 0) << i;
  for (std::size_t i = 231; i < kTcbufSize; ++i) EXPECT_EQ(tcinit[i], 0) << i;
}

TEST_F(AdminTest, InitRefusesToOverwriteUnlessForced) {
  Init();
  Plant({Employee("1", "A", "B", {1})});
  EXPECT_EQ(Do([](Admin& a) { return a.Init({}); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("employee.dat: exists already; --force"));
  EXPECT_EQ(EmployeeBytes().size(), kRecordSize);
  std::filesystem::remove(EmployeePath());
  EXPECT_EQ(Do([](Admin& a) { return a.Init({}); }), 1);  // tcinit.dat alone is enough
  EXPECT_THAT(err_.str(), HasSubstr("tcinit.dat: exists already"));
  Plant({Employee("1", "A", "B", {1})});
  EXPECT_EQ(Do([](Admin& a) { return a.Init({{}, true}); }), 0) << err_.str();
  EXPECT_TRUE(EmployeeBytes().empty());
}

TEST_F(AdminTest, InitRefusesBadNamesBeforeWritingAnything) {
  const struct {
    std::vector<std::string> names;
    const char* error;
  } kCases[] = {
      {{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"}, "at most 10"},
      {{"123456789012345678901"}, "at most 20"},
      {{"ok", "Łódź"}, "U+0141"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Do([&](Admin& a) { return a.Init({c.names, false}); }), 2);
    EXPECT_THAT(err_.str(), HasSubstr(c.error));
    EXPECT_FALSE(std::filesystem::exists(TcinitPath()));
    EXPECT_FALSE(std::filesystem::exists(EmployeePath()));
  }
}

TEST_F(AdminTest, ZonesListsTheNames) {
  ASSERT_EQ(Do([](Admin& a) { return a.Init({{"Warehouse", "Shipping"}, false}); }), 0);
  ASSERT_EQ(Do([](Admin& a) { return a.Zones(); }), 0);
  EXPECT_THAT(out_.str(), HasSubstr("   1  Warehouse\n   2  Shipping\n   3  Zone 3\n"));
  EXPECT_THAT(out_.str(), HasSubstr("  10  Zone 10\n"));
}

TEST_F(AdminTest, ZoneChangesOnlyItsLengthByteAndCharacters) {
  Init();
  Bytes before = ReadBytes(TcinitPath());
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i < 21 || i >= 231) before[i] = static_cast<std::uint8_t>(i);  // uninterpreted bytes
  }
  before[21 * 3 + 1 + 7] = 'x';  // a byte after zone 3's new name (7 characters)
  WriteBytes(TcinitPath(), before);
  ASSERT_EQ(Do([](Admin& a) { return a.SetZone("3", "Packing"); }), 0) << err_.str();
  const Bytes after = ReadBytes(TcinitPath());
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(ZoneName(after, 3), "Packing");
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i >= 63 && i < 63 + 8) continue;
    EXPECT_EQ(after[i], before[i]) << "offset " << i;
  }
}

TEST_F(AdminTest, ZoneRefusals) {
  Init();
  const Bytes before = ReadBytes(TcinitPath());
  const struct {
    const char* zone;
    const char* name;
    const char* error;
  } kCases[] = {
      {"0", "X", "zones are 1 to 10"}, {"11", "X", "zones are 1 to 10"},
      {"x", "X", "zones are 1 to 10"}, {"3", "abcdefghijklmnopqrstu", "at most 20"},
      {"3", "日本", "U+65E5"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Do([&](Admin& a) { return a.SetZone(c.zone, c.name); }), 2);
    EXPECT_THAT(err_.str(), HasSubstr(c.error));
  }
  EXPECT_EQ(ReadBytes(TcinitPath()), before);
}

TEST_F(AdminTest, ZoneLengthensAShortZoneNameFile) {
  WriteBytes(TcinitPath(), Bytes(30, 9));
  ASSERT_EQ(Do([](Admin& a) { return a.SetZone("10", "Office"); }), 0) << err_.str();
  const Bytes after = ReadBytes(TcinitPath());
  ASSERT_EQ(after.size(), kTcbufSize);
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 30), Bytes(30, 9));
  EXPECT_EQ(ZoneName(after, 10), "Office");
}

// --- add ---

TEST_F(AdminTest, AddAppendsARecordWithOnlyTheGivenFields) {
  Init();
  ASSERT_EQ(Do([](Admin& a) { return a.Add({"12", "Zoë", "Lee", "1,3,10"}); }), 0) << err_.str();
  ASSERT_EQ(Do([](Admin& a) { return a.Add({"ab7", "Bo", "Ek", "2"}); }), 0) << err_.str();
  ASSERT_EQ(EmployeeBytes().size(), 2 * kRecordSize);
  const Record r = RecordAt(0);
  Record expected{};
  expected[0] = 3;
  expected[1] = 'Z';
  expected[2] = 'o';
  expected[3] = 0x89;  // ë
  expected[21] = 3;
  std::copy_n("Lee", 3, expected.begin() + 22);
  expected[82] = 2;
  std::copy_n("12", 2, expected.begin() + 83);
  expected[214] = expected[216] = expected[223] = 1;
  EXPECT_EQ(Differences(r, expected), std::vector<std::size_t>{});
  EXPECT_EQ(RecordNumber(RecordAt(1)), "ab7");
  EXPECT_THAT(out_.str(), HasSubstr("Added employee ab7, Bo Ek, zones 2."));
}

TEST_F(AdminTest, AddRefusals) {
  Init();
  ASSERT_EQ(Do([](Admin& a) { return a.Add({"AB7", "Bo", "Ek", "2"}); }), 0);
  const Bytes before = EmployeeBytes();
  const struct {
    AddOptions options;
    int code;
    const char* error;
  } kCases[] = {
      {{"ab7", "X", "Y", "1"}, 1, "the number ab7 is taken (record 0, Bo Ek)"},
      {{"", "X", "Y", "1"}, 2, "cannot be empty"},
      {{"123456", "X", "Y", "1"}, 2, "at most 5"},
      {{"1", "123456789012345678901", "Y", "1"}, 2, "--first: "},
      {{"1", "X", "123456789012345678901", "1"}, 2, "--last: "},
      {{"1", "X", "Y", "0"}, 2, "zones are 1 to 10"},
      {{"1", "X", "Y", "1,11"}, 2, "zones are 1 to 10"},
      {{"1", "X", "Y", "1,,2"}, 2, "zones are 1 to 10"},
      {{"1", "X", "Y", ""}, 2, "zones are 1 to 10"},
      {{"1", "Ōta", "Y", "1"}, 2, "U+014C"},
      {{"1", "X", "Y\n", "1"}, 2, "U+000A"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Do([&](Admin& a) { return a.Add(c.options); }), c.code);
    EXPECT_THAT(err_.str(), HasSubstr(c.error));
    EXPECT_EQ(EmployeeBytes(), before);
  }
}

TEST_F(AdminTest, AddRefusesAFileWithAPartialRecord) {
  Init();
  WriteBytes(EmployeePath(), Bytes(kRecordSize + 10, 0));
  EXPECT_EQ(Do([](Admin& a) { return a.Add({"1", "A", "B", "1"}); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("employee.dat: ends in a partial record of 10 bytes at offset "
                                    "22283"));
  EXPECT_EQ(EmployeeBytes().size(), kRecordSize + 10);
}

TEST_F(AdminTest, CommandsWithoutDataFilesSayHowToMakeThem) {
  EXPECT_EQ(Do([](Admin& a) { return a.Add({"1", "A", "B", "1"}); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("employee.dat: cannot open: No such file or directory "
                                    "(ferrow-admin init creates it)"));
  EXPECT_EQ(Do([](Admin& a) { return a.Zones(); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("tcinit.dat: cannot open"));
}

// --- list ---

TEST_F(AdminTest, ListShowsEveryEmployeeInOrOut) {
  ASSERT_EQ(Do([](Admin& a) { return a.Init({{"Warehouse", "Shipping", "Packing"}, false}); }), 0);
  Record in = Employee("7", "Jos\x82", "Mu\xA4oz", {2, 3});  // code page 437
  in[rec::kStatus.offset] = 1;
  in[rec::kZone.offset] = 3;
  in[rec::kTimeinHigh.offset] = 7;
  in[rec::kTimeinLow.offset] = 50;
  Record odd = Employee("8", "Al", "Bo", {1});
  odd[rec::kFlag.offset + 4] = 2;  // the chooser still offers zone 5
  Plant({Employee("12", "Ann", "Lee", {1}), in, odd});
  ASSERT_EQ(Do([](Admin& a) { return a.List(); }), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "Number  Name        Zones                  Status\n"
            "12      Ann Lee     1                      out\n"
            "7       Jos\xC3\xA9 Mu\xC3\xB1oz  2,3                    in since 07:30, zone 3 "
            "Packing\n"
            "8       Al Bo       1 (also choosable: 5)  out\n");
}

TEST_F(AdminTest, ListWarnsAboutAPartialTailAndShowsTheWholeRecords) {
  Init();
  Bytes bytes = testing_support::Concat({Employee("12", "Ann", "Lee", {1})});
  bytes.resize(bytes.size() + 100, 1);
  WriteBytes(EmployeePath(), bytes);
  ASSERT_EQ(Do([](Admin& a) { return a.List(); }), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("12      Ann Lee"));
  EXPECT_THAT(err_.str(), HasSubstr("warning: "));
  EXPECT_THAT(err_.str(), HasSubstr("partial record of 100 bytes at offset 22283"));
  EXPECT_EQ(EmployeeBytes(), bytes);
}

TEST_F(AdminTest, ListOfAnEmptyFileSaysHowToAdd) {
  Init();
  ASSERT_EQ(Do([](Admin& a) { return a.List(); }), 0);
  EXPECT_THAT(out_.str(), HasSubstr("No employees yet"));
}

// --- demo ---

TEST_F(AdminTest, DemoWritesEmployeesZonesAndPunchesTheOtherCommandsRead) {
  ASSERT_EQ(Do([](Admin& a) { return a.Demo(false); }), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("Employee numbers to try: 101"));
  const Bytes tcinit = ReadBytes(TcinitPath());
  EXPECT_EQ(ZoneName(tcinit, 1), "Warehouse");
  for (int z = 1; z <= kZoneCount; ++z) EXPECT_FALSE(ZoneName(tcinit, z).empty()) << z;
  ASSERT_EQ(EmployeeBytes().size() % kRecordSize, 0u);
  const std::size_t count = EmployeeBytes().size() / kRecordSize;
  EXPECT_GE(count, 4u);
  int single = 0, several = 0, clocked_in = 0, with_pairs = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const Record r = RecordAt(k);
    int permitted = 0;
    for (int z = 0; z < kZoneCount; ++z) permitted += r[rec::kFlag.offset + z] == 1;
    single += permitted == 1;
    several += permitted > 1;
    clocked_in += r[rec::kStatus.offset] != 0;
    bool any = false;
    for (std::size_t i = 0; i < rec::kTimezone.size; ++i) any |= r[rec::kTimezone.offset + i] != 0;
    with_pairs += any;
  }
  EXPECT_GE(single, 1);
  EXPECT_GE(several, 1);
  EXPECT_GE(clocked_in, 1);
  EXPECT_GE(with_pairs, 2);
  // The shifts are on the work days before today (03-10): the last week has hours.
  ASSERT_EQ(Do([](Admin& a) { return a.Report({"03-03", "03-09", false}); }), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("03-09"));
  EXPECT_THAT(out_.str(), HasSubstr("03-08"));
  ASSERT_EQ(Do([](Admin& a) { return a.Check(); }), 0) << out_.str();
  ASSERT_EQ(Do([](Admin& a) { return a.List(); }), 0);
  EXPECT_THAT(out_.str(), HasSubstr("101"));
}

TEST_F(AdminTest, DemoNearNewYearFilesItsShiftsInDecember) {
  clock_.Set(MakeReading(2027, 1, 1, 9, 0));
  ASSERT_EQ(Do([](Admin& a) { return a.Demo(false); }), 0) << err_.str();
  ASSERT_EQ(Do([](Admin& a) { return a.Report({"12-30", "12-31", false}); }), 0);
  EXPECT_THAT(out_.str(), HasSubstr("12-31"));
  EXPECT_THAT(out_.str(), HasSubstr("12-30"));
}

TEST_F(AdminTest, DemoRefusesExistingFilesUnlessForced) {
  Init();
  Plant({Employee("1", "A", "B", {1})});
  EXPECT_EQ(Do([](Admin& a) { return a.Demo(false); }), 1);
  EXPECT_EQ(EmployeeBytes().size(), kRecordSize);
  EXPECT_EQ(Do([](Admin& a) { return a.Demo(true); }), 0) << err_.str();
  EXPECT_NE(RecordNumber(RecordAt(0)), "1");
}

}  // namespace
}  // namespace ferrow::admin
