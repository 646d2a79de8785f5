/*
 * Runs the Admin commands on data files in a test directory and checks the exit code, the text and
 * the bytes that each run leaves behind. The usual path is that Init makes the two files, Plant
 * replaces employee.dat with hand-built records, Do runs one command, and out_, err_ and the files
 * are then compared with what was expected. Code 0 stands for success, 1 for a command stopped by
 * the state of the files or records, and 2 for a bad argument or pay rule. out_ holds the text of
 * the latest Do, so its checks have to come before the next command. Many checks work on byte
 * offsets, so that a write which strays outside its own fields fails the test.
 */
#include "ferrow/admin/admin_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "admin_fixture.h"
#include "ferrow/data/dates.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/data/zone_file.h"
#include "ferrow/journal/journal.h"

namespace ferrow::admin {
namespace {

using testing::HasSubstr;
using testing_support::AdminTest;
using testing_support::Employee;

// Takes the zone as users count it, from 1, and turns it into the decoded array's index from 0.
// There is no range check, so z must be 1 to 10. The name comes back in the file's own encoding,
// which is why callers compare accented letters with code page 437 bytes.
std::string ZoneName(const Bytes& tcinit, int z) { return DecodeZoneNames(tcinit).zone[z - 1]; }

// --- init, zones, zone ---

TEST_F(AdminTest, InitWritesAnEmptyEmployeeFileAndTenZoneNames) {
  // Two names are given for ten zones. The rest must be filled in from their own zone numbers, so
  // the first default is "Zone 3" and not "Zone 1".
  ASSERT_EQ(Do([](Admin& a) { return a.Init({{"Warehouse", "Café"}, false}); }), 0) << err_.str();
  EXPECT_TRUE(EmployeeBytes().empty());
  const Bytes tcinit = ReadBytes(TcinitPath());
  ASSERT_EQ(tcinit.size(), kZoneRecordSize);
  EXPECT_EQ(ZoneName(tcinit, 1), "Warehouse");
  EXPECT_EQ(ZoneName(tcinit, 2), "Caf\x82");  // é in code page 437
  EXPECT_EQ(ZoneName(tcinit, 3), "Zone 3");
  EXPECT_EQ(ZoneName(tcinit, 10), "Zone 10");
  // The ten names take 21 bytes each, a length byte and up to 20 characters, and zone z starts at
  // 21 * z. Zone 1 is therefore at 21 and zone 10 ends at 230. Init has to leave the bytes on both
  // sides of that range zero.
  for (std::size_t i = 0; i < 21; ++i) EXPECT_EQ(tcinit[i], 0) << i;
  for (std::size_t i = 231; i < kZoneRecordSize; ++i) EXPECT_EQ(tcinit[i], 0) << i;
}

TEST_F(AdminTest, InitRefusesToOverwriteUnlessForced) {
  Init();
  // A planted record makes a loss visible: an employee file fresh from Init is empty, so
  // overwriting it would change nothing that the size check could see.
  Plant({Employee("1", "A", "B", {1})});
  EXPECT_EQ(Do([](Admin& a) { return a.Init({}); }), 1);
  EXPECT_THAT(err_.str(),
              HasSubstr("employee.dat: exists already, and so does tcinit.dat; --force"));
  EXPECT_EQ(EmployeeBytes().size(), kRecordSize);
  Plant({Employee("1", "A", "B", {1})});
  EXPECT_EQ(Do([](Admin& a) { return a.Init({{}, true}); }), 0) << err_.str();
  EXPECT_TRUE(EmployeeBytes().empty());
}

TEST_F(AdminTest, InitMakesAMissingFileAndKeepsTheOther) {
  Init();
  Plant({Employee("1", "A", "B", {1})});
  const auto employees = EmployeeBytes();
  std::filesystem::remove(TcinitPath());
  ASSERT_EQ(Do([](Admin& a) { return a.Init({}); }), 0) << err_.str();
  EXPECT_EQ(EmployeeBytes(), employees);
  EXPECT_EQ(std::filesystem::file_size(TcinitPath()), kZoneRecordSize);
  EXPECT_THAT(out_.str(), HasSubstr("Kept "));

  const auto zones = ReadBytes(TcinitPath());
  std::filesystem::remove(EmployeePath());
  ASSERT_EQ(Do([](Admin& a) { return a.Init({}); }), 0) << err_.str();
  EXPECT_TRUE(EmployeeBytes().empty());
  EXPECT_EQ(ReadBytes(TcinitPath()), zones);
  // Names given for a kept zone-name file would be lost without a word: refused.
  std::filesystem::remove(EmployeePath());
  EXPECT_EQ(Do([](Admin& a) { return a.Init({{"Warehouse"}, false}); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("tcinit.dat: exists already"));
  // The refusal has to come before the missing employee file is made. Otherwise a failed Init
  // would leave half of its work behind.
  EXPECT_FALSE(std::filesystem::exists(EmployeePath()));
}

// Each case breaks one limit: eleven names, a name of 21 characters, and a letter that code page
// 437 lacks. In the last case a good name comes first, so a version that wrote names as it checked
// them would leave a file and fail.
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

// Sets zone 3 and then compares the whole file with its earlier bytes. "Packing" has 7 characters,
// so the length byte at 63 and the characters at 64 to 70 may differ, and nothing else may.
TEST_F(AdminTest, ZoneChangesOnlyItsLengthByteAndCharacters) {
  Init();
  Bytes before = ReadBytes(TcinitPath());
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Init leaves these outer bytes zero, and a command that rebuilt the file from the decoded
    // names would write zeros again and go unnoticed. Filling them with a pattern makes such a
    // loss show. The cast wraps offsets above 255, which does no harm here.
    if (i < 21 || i >= 231) before[i] = static_cast<std::uint8_t>(i);  // uninterpreted bytes
  }
  // Offset 71 lies inside zone 3's 21 bytes but past the new name. The planted byte must survive,
  // which shows that SetZone does not blank the unused rest of the field.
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
  // One comparison after the loop covers all the cases, because a write by any of them would still
  // show in the file.
  EXPECT_EQ(ReadBytes(TcinitPath()), before);
}

// Zone 10 starts at offset 210, far past the end of this 30-byte file. SetZone has to extend the
// file to the full record size before the name fits, and the bytes that were there must stay as
// they are, although they make no sensible names.
TEST_F(AdminTest, ZoneLengthensAShortZoneNameFile) {
  WriteBytes(TcinitPath(), Bytes(30, 9));
  ASSERT_EQ(Do([](Admin& a) { return a.SetZone("10", "Office"); }), 0) << err_.str();
  const Bytes after = ReadBytes(TcinitPath());
  ASSERT_EQ(after.size(), kZoneRecordSize);
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 30), Bytes(30, 9));
  EXPECT_EQ(ZoneName(after, 10), "Office");
}

// --- add ---

TEST_F(AdminTest, AddAppendsARecordWithOnlyTheGivenFields) {
  Init();
  ASSERT_EQ(Do([](Admin& a) { return a.Add({"12", "Zoë", "Lee", "1,3,10"}); }), 0) << err_.str();
  ASSERT_EQ(Do([](Admin& a) { return a.Add({"ab7", "Bo", "Ek", "2"}); }), 0) << err_.str();
  ASSERT_EQ(EmployeeBytes().size(), 2 * kRecordSize);
  // The expected record starts as all zeros and gets just the given fields, so the comparison also
  // proves that Add leaves no stray bytes in the rest of the record.
  const Record r = RecordAt(0);
  Record expected{};
  // Lengths count stored bytes, not input bytes: "Zoë" is four bytes in UTF-8 but three in code
  // page 437.
  expected[0] = 3;
  expected[1] = 'Z';
  expected[2] = 'o';
  expected[3] = 0x89;  // ë
  expected[21] = 3;
  std::copy_n("Lee", 3, expected.begin() + 22);
  expected[82] = 2;
  std::copy_n("12", 2, expected.begin() + 83);
  // The zone flags start at 214, so zone z is at 213 + z. Zones 1, 3 and 10 give 214, 216 and 223.
  expected[214] = expected[216] = expected[223] = 1;
  EXPECT_EQ(ChangedOffsets(r, expected), std::set<std::size_t>{});
  EXPECT_EQ(RecordNumber(RecordAt(1)), "ab7");
  EXPECT_THAT(out_.str(), HasSubstr("Added employee ab7, Bo Ek, zones 2."));
}

// Tries bad input against a file that already holds one employee and checks after each case that
// its bytes are unchanged. A taken number gives code 1, since it depends on the file, while
// malformed arguments give code 2.
TEST_F(AdminTest, AddRefusals) {
  Init();
  // Stored in capitals and then asked for as "ab7" in the first case: numbers are compared without
  // regard to case. The message quotes the number as it was typed, not as it is stored.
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
  // One whole record and 10 bytes more. The whole record ends at 22283, which is the offset the
  // message has to name. Appending here would put the new record out of step with the record size.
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

// Puts a directory and a named pipe where the data files should be. List stops at the employee
// file with code 1, while Check goes on and reports both problems in its own output, which is why
// the later checks read out_ and not err_.
TEST_F(AdminTest, ADataFileThatIsNoFileIsNamedByWhatItIs) {
  std::filesystem::create_directory(EmployeePath());
  ASSERT_EQ(::mkfifo(TcinitPath().c_str(), 0600), 0);  // opening it must not wait for a writer
  EXPECT_EQ(Do([](Admin& a) { return a.List(); }), 1);
  EXPECT_THAT(err_.str(),
              HasSubstr("employee.dat: cannot open: it is a directory, not a data file"));
  EXPECT_EQ(Do([](Admin& a) { return a.Check(); }), 1);
  EXPECT_THAT(out_.str(), HasSubstr("employee.dat: cannot open: it is a directory"));
  EXPECT_THAT(out_.str(), HasSubstr("tcinit.dat: cannot open: it is a FIFO (named pipe)"));
  // A directory or pipe has no meaningful record count, so Check must not go on to judge its size
  // as if it were a damaged data file.
  EXPECT_THAT(out_.str(), testing::Not(HasSubstr("partial record")));
}

// --- list ---

TEST_F(AdminTest, ListShowsEveryEmployeeInOrOut) {
  ASSERT_EQ(Do([](Admin& a) { return a.Init({{"Warehouse", "Shipping", "Packing"}, false}); }), 0);
  Record in = Employee("7", "Jos\x82", "Mu\xA4oz", {2, 3});  // code page 437
  WriteClockIn(in, {.zone = 3, .hour = 7, .hundredths = 50});
  Record odd = Employee("8", "Al", "Bo", {1});
  // Offset 4 within the flags is zone 5. A flag of 1 permits a zone; any other nonzero value, such
  // as this 2, is shown apart as choosable.
  odd[rec::kFlag.offset + 4] = 2;  // the chooser still offers zone 5
  Plant({Employee("12", "Ann", "Lee", {1}), in, odd});
  ASSERT_EQ(Do([](Admin& a) { return a.List(); }), 0) << err_.str();
  // Comparing the whole text pins down the column widths too. Names stored in code page 437 come
  // out as UTF-8, and the padding counts characters and not bytes, so the row with José Muñoz
  // still lines up. The clock-in's 50 hundredths of an hour are shown as 30 minutes.
  EXPECT_EQ(out_.str(),
            "Number  Name        Zones                  Status\n"
            "12      Ann Lee     1                      out\n"
            "7       Jos\xC3\xA9 Mu\xC3\xB1oz  2,3                    in since 07:30, zone 3 "
            "(Packing)\n"
            "8       Al Bo       1 (also choosable: 5)  out\n");
}

// Reading is allowed on a file with a partial tail, unlike writing: List shows the whole records,
// puts the warning in err_, returns 0 and leaves the file alone.
TEST_F(AdminTest, ListWarnsAboutAPartialTailAndShowsTheWholeRecords) {
  Init();
  Bytes bytes = EmployeeFileBytes({Employee("12", "Ann", "Lee", {1})});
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
  // The counters ask for a useful mix without fixing the exact data: someone with a single zone,
  // someone with several, someone clocked in, and at least two people with hours. The demo
  // employees can change as long as this mix remains.
  int single = 0, several = 0, clocked_in = 0, with_pairs = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const Record r = RecordAt(k);
    int permitted = 0;
    // Compares with 1 and not with nonzero, because other nonzero flags do not permit a zone.
    for (int z = 0; z < kZoneCount; ++z) permitted += r[rec::kFlag.offset + z] == 1;
    single += permitted == 1;
    several += permitted > 1;
    clocked_in += r[rec::kStatus.offset] != 0;
    bool any = false;
    // A nonzero byte in this field means that at least one punch pair has been filed for the
    // employee.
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
  // Demo's files have to pass the program's own check, so the demo data may not contain the kinds
  // of damage that Check reports.
  ASSERT_EQ(Do([](Admin& a) { return a.Check(); }), 0) << out_.str();
  ASSERT_EQ(Do([](Admin& a) { return a.List(); }), 0);
  EXPECT_THAT(out_.str(), HasSubstr("101"));
}

TEST_F(AdminTest, DemoNearNewYearFilesItsShiftsInDecember) {
  // With the clock at 1 January the demo's earlier work days fall in December. Stepping back by
  // plain subtraction from day 1 would give day numbers of zero and below, so this covers the wrap
  // to the end of the year.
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
  // The stations' group may write both files; the replacements keep that.
  const auto stations = std::filesystem::perms(0664);
  for (const auto& file : {EmployeePath(), TcinitPath()}) {
    std::filesystem::permissions(file, stations);
  }
  EXPECT_EQ(Do([](Admin& a) { return a.Demo(true); }), 0) << err_.str();
  // The planted employee had number 1, so another number in record 0 shows that forcing replaced
  // the records and did not append to them.
  EXPECT_NE(RecordNumber(RecordAt(0)), "1");
  for (const auto& file : {EmployeePath(), TcinitPath()}) {
    EXPECT_EQ(std::filesystem::status(file).permissions(), stations) << file;
  }
}

// --- edit ---

// Fields a command may change, by offset range [begin, end).
struct Span {
  std::size_t begin, end;
};

// Checks that the changes stay inside the allowed ranges, not that there are any: two equal
// records pass. A caller that needs proof of a change has to test for it separately, as
// EditChangesOnlyTheNamedFields does.
void ExpectOnlyChanged(const Record& before, const Record& after, std::vector<Span> allowed) {
  for (const std::size_t at : ChangedOffsets(before, after)) {
    bool ok = false;
    for (const Span& s : allowed) ok |= at >= s.begin && at < s.end;
    EXPECT_TRUE(ok) << "offset " << at << " changed";
  }
}

// Gives one option per case, so that a change to any other field can be told apart. The neighbour
// in record 0 is compared as well, since a wrong record offset would damage it.
TEST_F(AdminTest, EditChangesOnlyTheNamedFields) {
  Init();
  const Record before = Employee("12", "Annabel", "Lee", {1, 2});
  Plant({Employee("7", "Bo", "Ek", {1}), before});
  const struct {
    EditOptions options;
    std::vector<Span> may_change;
  } kCases[] = {
      {{"12", "Ann", {}, {}, {}}, {{0, 4}}},  // length byte and 3 characters
      {{"12", {}, "Lee-Smith", {}, {}}, {{21, 31}}},
      {{"12", {}, {}, "3,10", {}}, {{214, 224}}},
      {{"12", {}, {}, {}, "120"}, {{82, 86}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.may_change[0].begin));
    // Planted again for each case, so that every edit starts from the same record and a case's
    // changes do not pile up on those of the one before.
    Plant({Employee("7", "Bo", "Ek", {1}), before});
    ASSERT_EQ(Do([&](Admin& a) { return a.Edit(c.options); }), 0) << err_.str();
    const Record after = RecordAt(1);
    EXPECT_FALSE(ChangedOffsets(before, after).empty());
    ExpectOnlyChanged(before, after, c.may_change);
    EXPECT_EQ(ChangedOffsets(Employee("7", "Bo", "Ek", {1}), RecordAt(0)), std::set<std::size_t>{});
  }
  // Checks what the last case left, the change of number from 12 to 120. The message has the old
  // number first and then the new one, with the untouched name "Annabel".
  const Record after = RecordAt(1);
  EXPECT_EQ(RecordNumber(after), "120");
  EXPECT_THAT(out_.str(), HasSubstr("Changed employee 12: now 120, Annabel Lee"));
}

TEST_F(AdminTest, EditSetsZonesExactly) {
  Init();
  Record r = Employee("12", "A", "B", {1});
  // Gives zone 7 the value 2, which the chooser would offer. The edit must reset it to 0 along
  // with zone 1: the new list replaces all ten flags and is not merged into them.
  r[rec::kFlag.offset + 6] = 2;
  Plant({r});
  ASSERT_EQ(Do([](Admin& a) { return a.Edit({"12", {}, {}, "3,5", {}}); }), 0);
  const Record after = RecordAt(0);
  for (int z = 1; z <= kZoneCount; ++z) {
    EXPECT_EQ(after[rec::kFlag.offset + z - 1], (z == 3 || z == 5) ? 1 : 0) << z;
  }
}

TEST_F(AdminTest, EditRefusals) {
  Init();
  Plant({Employee("12", "A", "B", {1}), Employee("7", "C", "D", {2})});
  const Bytes before = EmployeeBytes();
  const struct {
    EditOptions options;
    int code;
    const char* error;
  } kCases[] = {
      {{"12", {}, {}, {}, {}}, 2, "nothing to change"},
      {{"99", "X", {}, {}, {}}, 1, "no employee has the number 99"},
      {{"12", {}, {}, {}, "7"}, 1, "the number 7 is taken (record 1, C D)"},
      {{"12", {}, {}, {}, ""}, 2, "cannot be empty"},
      {{"12", {}, {}, {}, "123456"}, 2, "at most 5"},
      {{"12", "123456789012345678901", {}, {}, {}}, 2, "--first"},
      {{"12", {}, {}, "0", {}}, 2, "zones are 1 to 10"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Do([&](Admin& a) { return a.Edit(c.options); }), c.code);
    EXPECT_THAT(err_.str(), HasSubstr(c.error));
    EXPECT_EQ(EmployeeBytes(), before);
  }
  // The number's own case may change.
  EXPECT_EQ(Do([](Admin& a) { return a.Edit({"12", {}, {}, {}, "12"}); }), 0) << err_.str();
}

// "Ab" matches records 1 and 2, since case is ignored. The edit goes to the lower index and the
// other record keeps its name, with a warning so that the duplicate does not go unnoticed.
TEST_F(AdminTest, CommandsFindTheFirstOfTwoRecordsWithOneNumberAndSaySo) {
  Init();
  Plant(
      {Employee("7", "C", "D", {2}), Employee("ab", "A", "B", {1}), Employee("AB", "E", "F", {1})});
  ASSERT_EQ(Do([](Admin& a) { return a.Edit({"Ab", "Al", {}, {}, {}}); }), 0) << err_.str();
  EXPECT_EQ(DecodeText(RecordAt(1), rec::kFirst), "Al");
  EXPECT_EQ(DecodeText(RecordAt(2), rec::kFirst), "E");
  EXPECT_THAT(err_.str(), HasSubstr("record 2 has the number Ab too; the station never finds it"));
}

// --- remove ---

TEST_F(AdminTest, RemoveLeavesATombstoneInPlaceThatOnlyCompactDrops) {
  Init();
  const Record a = Employee("1", "A", "A", {1}), b = Employee("2", "B", "B", {1}),
               c = Employee("3", "C", "C", {1});
  Plant({a, b, c});
  ASSERT_EQ(Do([](Admin& x) { return x.Remove("2", false); }), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("Removed employee 2, B B;"));
  EXPECT_EQ(EmployeeBytes(), EmployeeFileBytes({a, RecordBuilder(b).Removed().Build(), c}));

  // The number is gone for every command and may be given again; the record is listed as removed.
  EXPECT_EQ(Do([](Admin& x) { return x.Show("2"); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("no employee has the number 2"));
  EXPECT_EQ(Do([](Admin& x) { return x.Remove("2", false); }), 1);
  ASSERT_EQ(Do([](Admin& x) { return x.Add({"2", "New", "Two", "3"}); }), 0) << err_.str();
  ASSERT_EQ(Do([](Admin& x) { return x.List(); }), 0);
  EXPECT_THAT(out_.str(), HasSubstr("(removed)  B B"));
  EXPECT_THAT(out_.str(), HasSubstr("removed, out"));
  EXPECT_THAT(out_.str(), HasSubstr("2          New Two"));
  EXPECT_EQ(Do([](Admin& x) { return x.Check(); }), 0) << out_.str();
  // Read before compacting, while the new employee is still record 3. Afterwards it moves up to
  // index 2.
  const Record added = RecordAt(3);

  // Gives the file a distinctive mode first, so that the check after Compact can tell whether the
  // rewritten file took it over.
  std::filesystem::permissions(EmployeePath(), std::filesystem::perms(0640));
  ASSERT_EQ(Do([](Admin& x) { return x.Compact(false); }), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "Compacted " + EmployeePath().string() + ": dropped 1 removed record, kept 3.\n");
  EXPECT_EQ(EmployeeBytes(), EmployeeFileBytes({a, c, added}));
  EXPECT_EQ(std::filesystem::status(EmployeePath()).permissions(), std::filesystem::perms(0640));
  EXPECT_FALSE(std::filesystem::exists(EmployeePath().string() + ".compact"));

  // A second run finds no removed records and must succeed without changing the file.
  ASSERT_EQ(Do([](Admin& x) { return x.Compact(false); }), 0);
  EXPECT_THAT(out_.str(), HasSubstr("Nothing to compact"));
  EXPECT_EQ(EmployeeBytes(), EmployeeFileBytes({a, c, added}));
}

// Builds the state between a removal's two writes. The zero length of the number is enough to make
// the record count as removed: Check accepts it and Compact drops it. This is why the number's
// length has to be written first.
TEST_F(AdminTest, ARemovalCutShortAfterItsFirstByteHasRemovedTheEmployee) {
  Init();
  Record half = Employee("2", "B", "B", {1});
  half[rec::kEmpnumber.offset] = 0;  // the dead byte not written yet
  half[rec::kDead.offset] = 7;
  Plant({Employee("1", "A", "A", {1}), half});
  EXPECT_EQ(Do([](Admin& x) { return x.Check(); }), 0) << out_.str();
  ASSERT_EQ(Do([](Admin& x) { return x.Compact(false); }), 0) << err_.str();
  EXPECT_EQ(EmployeeBytes(), EmployeeFileBytes({Employee("1", "A", "A", {1})}));
}

TEST_F(AdminTest, RemoveAndCompactRefuseAClockedInEmployeeUnlessForced) {
  Init();
  Record in = Employee("2", "B", "B", {1});
  WriteClockIn(in, {.zone = 1, .hour = 8});
  Plant({in});
  EXPECT_EQ(Do([](Admin& x) { return x.Remove("2", false); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("employee 2 is clocked in (since 08:00)"));
  EXPECT_EQ(EmployeeBytes(), EmployeeFileBytes({in}));
  EXPECT_EQ(Do([](Admin& x) { return x.Remove("9", false); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("no employee has the number 9"));
  EXPECT_EQ(Do([](Admin& x) { return x.Remove("2", true); }), 0);
  // Forcing the removal keeps the open clock-in in the record. That leaves Compact something to
  // refuse in the next step, since dropping the record would lose hours nobody has filed.
  EXPECT_EQ(EmployeeBytes(), EmployeeFileBytes({RecordBuilder(in).Removed().Build()}));

  EXPECT_EQ(Do([](Admin& x) { return x.Compact(false); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("record 0 (B B) is removed but clocked in (since 08:00)"));
  EXPECT_EQ(EmployeeBytes(), EmployeeFileBytes({RecordBuilder(in).Removed().Build()}));
  EXPECT_EQ(Do([](Admin& x) { return x.Compact(true); }), 0);
  EXPECT_TRUE(EmployeeBytes().empty());
}

// Runs six writing commands on a file with 7 extra bytes. Apart from the tail each would be able
// to succeed: the employee exists and is clocked in, and force is given where there is one. So the
// tail is what stops them.
TEST_F(AdminTest, WritesAreRefusedOnAPartialTailAndChangeNothing) {
  Init();
  Record in = Employee("2", "B", "B", {1});
  WriteClockIn(in, {.zone = 1});
  Bytes bytes = EmployeeFileBytes({in});
  bytes.resize(bytes.size() + 7, 3);
  WriteBytes(EmployeePath(), bytes);
  const struct {
    const char* what;
    std::function<int(Admin&)> command;
  } kCases[] = {
      {"edit",
       [](Admin& a) {
         return a.Edit({"2", "X", {}, {}, {}});
       }},
      {"remove", [](Admin& a) { return a.Remove("2", true); }},
      {"compact", [](Admin& a) { return a.Compact(true); }},
      {"clock-out",
       [](Admin& a) {
         return a.ClockOut({"2", "17:00", {}, {}});
       }},
      {"clear", [](Admin& a) { return a.Clear("2"); }},
      {"add",
       [](Admin& a) {
         return a.Add({"3", "A", "B", "1"});
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Do(c.command), 1);
    EXPECT_THAT(err_.str(), HasSubstr("partial record of 7 bytes"));
    EXPECT_THAT(err_.str(), HasSubstr("refusing to change it"));
    EXPECT_EQ(EmployeeBytes(), bytes);
  }
}

TEST_F(AdminTest, RepairKeepsThePartialTailInASideFileAndCutsItOff) {
  Init();
  const Record a = Employee("1", "A", "A", {1});
  Bytes bytes = EmployeeFileBytes({a});
  const Bytes tail = {4, 0, 0, 'x', 0xFF, 7};
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  WriteBytes(EmployeePath(), bytes);
  using std::filesystem::perms;
  const perms stations = perms::owner_read | perms::owner_write | perms::group_read;
  std::filesystem::permissions(EmployeePath(), stations);  // names and numbers: not for others
  EXPECT_EQ(Do([](Admin& x) { return x.Check(); }), 1);
  EXPECT_THAT(out_.str(), HasSubstr("ferrow-admin repair cuts it off"));

  ASSERT_EQ(Do([](Admin& x) { return x.Repair(); }), 0) << err_.str();
  // The side file is named after the test clock's time, 2026-03-10 12:00:00. The clock stands
  // still between the commands, which makes the name predictable and lets the second repair run
  // into the same one.
  const auto side = EmployeePath().string() + ".tail-20260310-120000";
  EXPECT_EQ(out_.str(), "Repaired " + EmployeePath().string() +
                            ": cut off a partial record of 6 bytes at offset 22283; its bytes are "
                            "in " +
                            side + ". 1 whole records are left.\n");
  EXPECT_EQ(ReadBytes(side), tail);
  // The side file's mode may be stricter than the employee file's but not wider, so the check
  // looks for extra permission bits and not for equality.
  EXPECT_EQ(std::filesystem::status(side).permissions() & ~stations, perms::none)
      << "the side file is readable by more than the employee file is";
  EXPECT_EQ(EmployeeBytes(), EmployeeFileBytes({a}));
  EXPECT_EQ(Do([](Admin& x) { return x.Check(); }), 0) << out_.str();
  // Adding is refused while a partial tail is there, so this success shows that the file ends on a
  // record boundary again.
  ASSERT_EQ(Do([](Admin& x) { return x.Add({"2", "B", "B", "1"}); }), 0) << err_.str();

  // Nothing to cut; and a side file of the same second is never overwritten.
  const Bytes whole = EmployeeBytes();
  ASSERT_EQ(Do([](Admin& x) { return x.Repair(); }), 0);
  EXPECT_THAT(out_.str(), HasSubstr("Nothing to repair"));
  EXPECT_EQ(EmployeeBytes(), whole);
  Bytes again = whole;
  again.push_back(9);
  WriteBytes(EmployeePath(), again);
  EXPECT_EQ(Do([](Admin& x) { return x.Repair(); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr(side + ": cannot create it: File exists"));
  // When the side file cannot be created, the tail must stay in the employee file. Cutting first
  // and saving later would lose these bytes for good.
  EXPECT_EQ(EmployeeBytes(), again);
  EXPECT_EQ(ReadBytes(side), tail);
}

// --- clock-out and clear ---

class ClockOutTest : public AdminTest {
 protected:
  // Employee 12, clocked in to zone `zone` at in_hour:in_hundredths.
  void PlantClockedIn(int zone = 3, int in_hour = 22, int in_hundredths = 50) {
    if (!std::filesystem::exists(TcinitPath())) Init();
    // Late in the day, so that the clock-outs filed for today have happened.
    clock_.Set(MakeReading(2026, 3, 10, 23, 59));
    before_ = Employee("12", "Ann", "Lee", {3});
    WriteClockIn(before_, {static_cast<std::uint8_t>(zone), static_cast<std::uint8_t>(in_hour),
                           static_cast<std::uint8_t>(in_hundredths)});
    Plant({before_});
    // A file planted anew: without the journal, whose events were about the one before.
    std::filesystem::remove_all(JournalDir(dir_));
  }
  Record before_{};
};

// Clocks the employee out at given times and checks where the pair lands. Times before 05:00
// belong to the day before. 1 March is day 60 and 02:00 on it gives day 59; 04:59 on 1 January
// goes back to 365. Minutes become hundredths of an hour rounded down: 59 minutes give 98 and 1
// minute gives 1.
TEST_F(ClockOutTest, FilesThePairUnderTheWorkDayInTheFirstFreeSlot) {
  const struct {
    const char* at;
    std::optional<std::string> date;
    int day;
    int out_hour, out_hundredths;
  } kCases[] = {
      {"02:00", "03-01", 59, 2, 0},  // before 05:00: the day before (02-28)
      {"05:00", "03-01", 60, 5, 0},   {"04:59", "01-01", 365, 4, 98},  // back across the new year
      {"13:45", "02-29", 60, 13, 75},                                  // February 29 is day 60
      {"06:01", {}, 69, 6, 1},                                         // today (03-10)
      {"03:00", {}, 68, 3, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.at);
    // Plants afresh for each case. The previous case closed the clock-in and used a slot, so
    // without this the next command would have nothing to file.
    PlantClockedIn();
    ASSERT_EQ(Do([&](Admin& a) { return a.ClockOut({"12", c.at, c.date, {}}); }), 0) << err_.str();
    const Record after = RecordAt(0);
    const std::size_t pair = PunchPairOffset(0, c.day);
    // A pair is five bytes: the value 4, then the hour and hundredths in and the hour and
    // hundredths out. Its zone is kept elsewhere in the record, at PairZoneOffset.
    EXPECT_EQ(after[pair], 4);
    EXPECT_EQ(after[pair + 1], 22);
    EXPECT_EQ(after[pair + 2], 50);
    EXPECT_EQ(after[pair + 3], c.out_hour);
    EXPECT_EQ(after[pair + 4], c.out_hundredths);
    EXPECT_EQ(after[PairZoneOffset(0, c.day)], 3);
    for (std::size_t at = 225; at <= 228; ++at) EXPECT_EQ(after[at], 0) << at;
    // Three places may change: the open clock-in that is emptied, the five bytes of the pair, and
    // its zone byte.
    ExpectOnlyChanged(
        before_, after,
        {{225, 229}, {pair, pair + 5}, {PairZoneOffset(0, c.day), PairZoneOffset(0, c.day) + 1}});
  }
  // Reads the last case's message. 22:30 to 03:00 crosses midnight and still counts as 4.50 hours,
  // filed under the day on which the shift began.
  EXPECT_THAT(
      out_.str(),
      HasSubstr("filed 22:30 to 03:00 in zone 3 (Zone 3) under 03-09, slot 0: 4.50 hours."));
}

TEST_F(ClockOutTest, TakesTheFirstSlotWhosePairZoneIs0Or255) {
  PlantClockedIn();
  Record r = before_;
  // Day 69 is 10 March, today for the test clock. Slot 0 is taken and slots 1 and 2 are both free,
  // marked by 255 and by 0. Slot 1 has to be chosen, which shows that 255 counts as free and that
  // the search stops at the first match.
  r[PairZoneOffset(0, 69)] = 4;
  r[PairZoneOffset(1, 69)] = 255;
  r[PairZoneOffset(2, 69)] = 0;
  Plant({r});
  ASSERT_EQ(Do([](Admin& a) { return a.ClockOut({"12", "23:00", {}, {}}); }), 0) << err_.str();
  const Record after = RecordAt(0);
  EXPECT_EQ(after[PairZoneOffset(0, 69)], 4);
  EXPECT_EQ(after[PairZoneOffset(1, 69)], 3);
  EXPECT_EQ(after[PunchPairOffset(1, 69) + 3], 23);
}

// Separates the two kinds of failure: a bad option gives code 2, while an unknown number or a
// record that cannot take the pair gives code 1. The open clock-in must survive each of them,
// because it is the record of when the work began.
TEST_F(ClockOutTest, Refusals) {
  const struct {
    const char* what;
    int zone, in_hour, in_hundredths;
    bool full_day;
    ClockOutOptions options;
    int code;
    const char* error;
  } kCases[] = {
      {"bad time", 3, 8, 0, false, {"12", "24:00", {}, {}}, 2, "--at \"24:00\""},
      {"bad date", 3, 8, 0, false, {"12", "17:00", "02-30", {}}, 2, "--date \"02-30\""},
      {"bad zone", 3, 8, 0, false, {"12", "17:00", {}, "11"}, 2, "zones are 1 to 10"},
      {"no zone", 0, 8, 0, false, {"12", "17:00", {}, {}}, 1, "has zone 0"},
      {"damaged time", 3, 30, 0, false, {"12", "17:00", {}, {}}, 1, "is damaged"},
      {"day full", 3, 8, 0, true, {"12", "17:00", {}, {}}, 1, "all ten punch slots of 03-10"},
      {"unknown", 3, 8, 0, false, {"99", "17:00", {}, {}}, 1, "no employee has the number 99"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    PlantClockedIn(c.zone, c.in_hour, c.in_hundredths);
    if (c.full_day) {
      Record r = before_;
      // A nonzero pair zone is enough to make a slot count as taken, so the times can be left
      // empty.
      for (int s = 0; s < kSlots; ++s) r[PairZoneOffset(s, 69)] = 1;
      Plant({r});
    }
    const Bytes before = EmployeeBytes();
    EXPECT_EQ(Do([&](Admin& a) { return a.ClockOut(c.options); }), c.code);
    EXPECT_THAT(err_.str(), HasSubstr(c.error));
    EXPECT_EQ(EmployeeBytes(), before);
  }
}

// Without the option a clock-in with zone 0 is refused, as the "no zone" case shows. The employee
// is permitted zone 3, yet zone 7 is accepted: the given zone is not held against the permitted
// ones.
TEST_F(ClockOutTest, ZoneOptionGivesAZonelessClockInItsZone) {
  PlantClockedIn(0);
  ASSERT_EQ(Do([](Admin& a) { return a.ClockOut({"12", "23:30", {}, "7"}); }), 0) << err_.str();
  EXPECT_EQ(RecordAt(0)[PairZoneOffset(0, 69)], 7);
}

TEST_F(ClockOutTest, AnEmployeeWhoIsOutHasNothingToFile) {
  Init();
  Plant({Employee("12", "A", "B", {1})});
  const Bytes before = EmployeeBytes();
  EXPECT_EQ(Do([](Admin& a) { return a.ClockOut({"12", "17:00", {}, {}}); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("employee 12 is not clocked in; nothing to file"));
  EXPECT_EQ(Do([](Admin& a) { return a.Clear("12"); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("not clocked in; nothing to clear"));
  EXPECT_EQ(EmployeeBytes(), before);
}

// Clear is the way to drop a clock-in without filing hours. The changed offsets are compared as an
// exact set, so a pair written anywhere in the record would make the test fail.
TEST_F(ClockOutTest, ClearEmptiesOnlyTheOpenClockIn) {
  PlantClockedIn();
  ASSERT_EQ(Do([](Admin& a) { return a.Clear("12"); }), 0) << err_.str();
  const Record after = RecordAt(0);
  EXPECT_EQ(ChangedOffsets(before_, after), (std::set<std::size_t>{225, 226, 227, 228}));
  for (std::size_t at = 225; at <= 228; ++at) EXPECT_EQ(after[at], 0);
  EXPECT_THAT(out_.str(), HasSubstr("Cleared the open clock-in of employee 12 (22:30, zone 3)"));
}

// --- show and report ---

void FilePair(Record& r, int slot, int day, int zone, int in_h, int in_c, int out_h, int out_c) {
  const std::size_t at = PunchPairOffset(slot, day);
  const int bytes[] = {4, in_h, in_c, out_h, out_c};
  for (int i = 0; i < 5; ++i) r[at + i] = static_cast<std::uint8_t>(bytes[i]);
  r[PairZoneOffset(slot, day)] = static_cast<std::uint8_t>(zone);
}

class TimesheetCommandTest : public AdminTest {
 protected:
  // Plants two employees whose pairs cover the report's edge cases: a night shift, two pairs on
  // one day, the shared day 60, a day just outside the tested range and a damaged pair. The
  // expected texts below depend on these exact values, so a change here means changing them too.
  void SetUp() override {
    AdminTest::SetUp();
    ASSERT_EQ(Do([](Admin& a) { return a.Init({{"Warehouse", "Shipping"}, false}); }), 0);
    Record ann = Employee("12", "Ann", "Lee", {1, 2});
    FilePair(ann, 0, 354, 1, 22, 0, 6, 0);  // 12-20, night shift, 8.00
    FilePair(ann, 1, 354, 2, 7, 50, 9, 0);  // 12-20, 1.50
    FilePair(ann, 0, 5, 1, 8, 0, 16, 50);   // 01-05, 8.50
    FilePair(ann, 0, 60, 2, 9, 0, 10, 0);   // 02-29/03-01
    FilePair(ann, 0, 6, 1, 8, 0, 9, 0);     // 01-06: outside the range
    FilePair(ann, 2, 354, 1, 30, 0, 9, 0);  // damaged
    Record bo = Employee("7", "Bo", "Ek", {1});
    FilePair(bo, 0, 1, 1, 12, 0, 12, 25);  // 01-01, 0.25
    Plant({ann, bo});
  }
};

TEST_F(TimesheetCommandTest, ReportAcrossTheNewYear) {
  ASSERT_EQ(Do([](Admin& a) { return a.Report({"12-20", "01-05", false}); }), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "Hours worked from 12-20 to 01-05 (across the new year)\n\n"
            "Number  Name     Date   Zone         Hours\n"
            "12      Ann Lee  12-20  1 Warehouse   8.00\n"
            "12      Ann Lee  12-20  2 Shipping    1.50\n"
            "12      Ann Lee  01-05  1 Warehouse   8.50\n"
            "12      Ann Lee  Total               18.00\n"
            "7       Bo Ek    01-01  1 Warehouse   0.25\n"
            "7       Bo Ek    Total                0.25\n");
  EXPECT_THAT(err_.str(), HasSubstr("record 0 (number 12), 12-20 slot 2: punch pair in hour 30 "
                                    "is over 23; left out"));
}

// 29 February and 1 March share day 60, and a record does not say which was meant. Asking for
// either date must therefore find the same pair, and the date column names both.
TEST_F(TimesheetCommandTest, ReportCsvAndDay60) {
  ASSERT_EQ(Do([](Admin& a) { return a.Report({"03-01", "03-01", true}); }), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "number,first name,last name,date,zone,zone name,hours,clock_change,removed\r\n"
            "12,Ann,Lee,02-29/03-01,2,Shipping,1.00,,\r\n");
  ASSERT_EQ(Do([](Admin& a) { return a.Report({"02-29", "02-29", true}); }), 0);
  EXPECT_THAT(out_.str(), HasSubstr("12,Ann,Lee,02-29/03-01,2,Shipping,1.00,,\r\n"));
}

TEST_F(TimesheetCommandTest, ARemovedEmployeesHoursStayInTheReportMarkedRemoved) {
  ASSERT_EQ(Do([](Admin& a) { return a.Remove("7", false); }), 0) << err_.str();
  ASSERT_EQ(Do([](Admin& a) { return a.Report({"01-01", "01-01", true}); }), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("\r\n7,Bo,Ek,01-01,1,Warehouse,0.25,,yes\r\n"));
  // The hours live inside the employee's record, so compacting takes them out of later reports as
  // well. Until then the removed column marks them.
  ASSERT_EQ(Do([](Admin& a) { return a.Compact(false); }), 0) << err_.str();
  ASSERT_EQ(Do([](Admin& a) { return a.Report({"01-01", "01-01", true}); }), 0) << err_.str();
  EXPECT_THAT(out_.str(), testing::Not(HasSubstr("Bo")));
}

// 12-20: 07:30 to 09:00 and a night shift 22:00 to 06:00, 9.50 with a long gap (no break),
// 1.50 over the day's 8 hours, from the night shift; 01-05: 08:00 to 16:30 loses the break.
TEST_F(TimesheetCommandTest, ReportAppliesThePayRulesToTheFilesHours) {
  ReportOptions options{"12-20", "01-05", true};
  // Rounding alters nothing here, because the valid times in the report all lie on quarter hours.
  // The differences come from the break and the overtime: on 01-05, 8.50 punched hours less 0.50
  // give 8.00, which is not over the daily limit.
  options.rule_settings = {
      {"round", "15"}, {"break-after", "6"}, {"break", "30"}, {"daily-overtime-after", "8"}};
  ASSERT_EQ(Do([&](Admin& a) { return a.Report(options); }), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "number,first name,last name,date,zone,zone name,hours,punched_hours,paid_hours,"
            "overtime_hours,clock_change,removed\r\n"
            "12,Ann,Lee,12-20,1,Warehouse,8.00,8.00,8.00,1.50,,\r\n"
            "12,Ann,Lee,12-20,2,Shipping,1.50,1.50,1.50,0.00,,\r\n"
            "12,Ann,Lee,01-05,1,Warehouse,8.00,8.50,8.00,0.00,,\r\n"
            "7,Bo,Ek,01-01,1,Warehouse,0.25,0.25,0.25,0.00,,\r\n");
  // The same options as a table. Punched hours total 18.00 and paid hours 8.00 + 1.50 + 8.00 =
  // 17.50, of which 1.50 are overtime.
  options.csv = false;
  ASSERT_EQ(Do([&](Admin& a) { return a.Report(options); }), 0) << err_.str();
  EXPECT_THAT(out_.str(),
              HasSubstr("Paid under the rules: times rounded to 15 minutes, an unpaid 30-minute "
                        "break after 6.00 hours a day, overtime after 8.00 hours a day.\n"));
  EXPECT_THAT(out_.str(),
              HasSubstr("12      Ann Lee  Total                 18.00  17.50      1.50\n"));
}

TEST_F(TimesheetCommandTest, ReportNamesTheRulesFilesErrorsByLine) {
  const std::filesystem::path rules = dir_ / "rules";
  std::ofstream(rules) << "# site rules\nround=15\nbreak=x\n";
  ReportOptions options{"12-20", "01-05", true};
  options.rules = rules.string();
  EXPECT_EQ(Do([&](Admin& a) { return a.Report(options); }), 2);
  EXPECT_THAT(err_.str(), HasSubstr(rules.string() + ":3: break=x: give whole minutes, 1 to 240"));
  options.rule_settings = {{"round", "61"}};
  // Replaces the bad file with a good one, so that the error can come from nowhere but the option.
  // It is then named as --round, without a file or line.
  std::ofstream(rules) << "round=15\n";
  EXPECT_EQ(Do([&](Admin& a) { return a.Report(options); }), 2);
  EXPECT_THAT(err_.str(), HasSubstr("--round 61: give whole minutes, 1 to 60"));
  EXPECT_TRUE(out_.str().empty());
}

TEST_F(TimesheetCommandTest, ReportRefusesBadDates) {
  EXPECT_EQ(Do([](Admin& a) { return a.Report({"12-32", "01-05", false}); }), 2);
  EXPECT_THAT(err_.str(), HasSubstr("--from \"12-32\""));
  EXPECT_EQ(Do([](Admin& a) { return a.Report({"12-01", "day", false}); }), 2);
  EXPECT_THAT(err_.str(), HasSubstr("--to \"day\""));
  EXPECT_TRUE(out_.str().empty());
}

TEST_F(TimesheetCommandTest, ShowListsEveryPairByDay) {
  ASSERT_EQ(Do([](Admin& a) { return a.Show("12"); }), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "Employee 12: Ann Lee (record 0)\n"
            "Zones:  1 Warehouse, 2 Shipping\n"
            "Status: out\n"
            "Punches (6, 20.00 hours):\n"
            "Date         Day  Slot  In     Out    Zone         Hours\n"
            "01-05          5     0  08:00  16:30  1 Warehouse   8.50\n"
            "01-06          6     0  08:00  09:00  1 Warehouse   1.00\n"
            "02-29/03-01   60     0  09:00  10:00  2 Shipping    1.00\n"
            "12-20        354     0  22:00  06:00  1 Warehouse   8.00\n"
            "12-20        354     1  07:30  09:00  2 Shipping    1.50\n"
            "12-20        354     2  30:00  09:00  1 Warehouse      ?\n"
            "Damaged pair, left out of the hours: 12-20 slot 2: in hour 30 is over 23\n");
}

TEST_F(TimesheetCommandTest, ShowNamesZonesTheChooserOffersWithoutPermittingThem) {
  Record r = Employee("9", "Al", "Bo", {});
  r[rec::kFlag.offset + 1] = 2;  // listed by the chooser, but no zone byte is 1
  Plant({r});
  ASSERT_EQ(Do([](Admin& a) { return a.Show("9"); }), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("\nZones:  none (also choosable: 2)\n"));
}

}  // namespace
}  // namespace ferrow::admin
