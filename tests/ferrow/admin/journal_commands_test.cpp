// history, report by full dates and verify, on journals the real station and admin write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "admin_fixture.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/journal/journal.h"
#include "ferrow/station/punch.h"
#include "tests/support/fake_panel.h"
#include "tests/support/simulated_clock.h"

namespace ferrow::admin {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing_support::AdminTest;
using testing_support::Employee;

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Replaces the whole file and ends each line with a newline. Both helpers work in binary, so
// untouched lines go back with the same bytes, which matters because verify checks a hash of them.
void WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& l : lines) out << l << "\n";
}

// Starts each test with a data set of two employees: Ann Lee, number 12, and Bo Ek, number 7.
// Punches go through a real Station that journals under the name "front", while admin commands
// journal to a file of their own, so the commands under test have to combine both.
class JournalCommandsTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    clock_.Set(MakeReading(2025, 1, 1, 9, 0));  // before every punch
    Init();
    // The order fixes the record indexes that the tests use in offsets and messages: number 12 is
    // record 0 with zone 1, number 7 is record 1 with zone 2.
    for (const AddOptions& a :
         {AddOptions{"12", "Ann", "Lee", "1"}, AddOptions{"7", "Bo", "Ek", "2"}})
      ASSERT_EQ(Do([&](Admin& x) { return x.Add(a); }), 0) << err_.str();
  }
  // Builds a new panel, clock and station for each punch, so nothing carries over in memory.
  // Whether a punch clocks in or out follows from what the files hold, which is why Shift can call
  // this twice.
  void Punch(const std::string& number, const ClockReading& when) {
    FakePanel panel;
    SimulatedClock clock(when);
    panel.TypeNumber(number);
    Station station(panel, clock, panel.waiter(), dir_, "front");
    station.PunchTypedNumber();
  }
  // A shift from `in` to `out` at the station.
  void Shift(const std::string& number, const ClockReading& in, const ClockReading& out) {
    Punch(number, in);
    Punch(number, out);
  }
  std::filesystem::path Front() const { return JournalFile(dir_, "front"); }
  // Returns the exit code, 0 when journal and file agree and 1 when they differ. The findings are
  // then in out_ and the closing error in err_.
  int Verify() {
    return Do([](Admin& a) { return a.Verify(); });
  }
  int Report(ReportOptions o) {
    return Do([&](Admin& a) { return a.Report(o); });
  }
};

TEST_F(JournalCommandsTest, VerifyAgreesWithWhatTheProgramsWrote) {
  // The clock-out falls on the next date and in the next year, and verify still has to join it to
  // its clock-in.
  Shift("12", MakeReading(2026, 12, 31, 22, 0), MakeReading(2027, 1, 1, 2, 0));
  Punch("7", MakeReading(2027, 1, 1, 8, 0));
  clock_.Set(MakeReading(2027, 1, 1, 18, 0));
  // Bo's clock-in is in the front journal and this clock-out in the admin one, so the pair can
  // only be explained by reading both files.
  ASSERT_EQ(Do([](Admin& a) { return a.ClockOut({"7", "16:30", "01-01", {}}); }), 0) << err_.str();
  ASSERT_EQ(Verify(), 0) << out_.str() << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("agree"));
}

// Two stations punch one employee within one second: the clock-in at "gate", the clock-out at
// "desk" (whose file sorts first). The milliseconds of `at` put the clock-out after the
// clock-in it closes.
TEST_F(JournalCommandsTest, VerifyOrdersPunchesOfOneSecondByTheirMilliseconds) {
  const auto punch_at = [&](const char* station, const ClockReading& when) {
    FakePanel panel;
    SimulatedClock clock(when);
    panel.TypeNumber("12");
    Station s(panel, clock, panel.waiter(), dir_, station, {.repeat_guard = {}});
    s.PunchTypedNumber();
  };
  punch_at("gate", MakeReading(2026, 3, 2, 8, 0, 5, 20));
  punch_at("desk", MakeReading(2026, 3, 2, 8, 0, 5, 70));
  ASSERT_EQ(RecordAt(0)[rec::kStatus.offset], 0) << "clocked in and out";
  ASSERT_EQ(Verify(), 0) << out_.str() << err_.str();
}

// Two stations whose clocks are a little apart: the clock-out at "desk" is stamped at or
// before the clock-in at "gate" it closes. It still follows that clock-in: verify agrees, and
// the employee's next punch finds them clocked out (the clock-in is not taken for a change a
// kill left unmade and written back).
TEST_F(JournalCommandsTest, AClockOutStampedBeforeItsClockInStillFollowsIt) {
  struct Case {
    const char* what;
    const char* number;
    int march_day;  // a day of its own, so that each file's times keep going forward
    int desk_second;
    int desk_hundredths;
  };
  constexpr Case kCases[] = {{"desk 20 ms behind", "40", 2, 5, 50},
                             {"the same instant, desk's file first by name", "41", 3, 5, 70},
                             {"desk 3 s behind", "42", 4, 2, 70}};
  const auto punch_at = [&](const char* station, const char* number, const ClockReading& when) {
    FakePanel panel;
    SimulatedClock clock(when);
    panel.TypeNumber(number);
    Station s(panel, clock, panel.waiter(), dir_, station, {.repeat_guard = {}});
    s.PunchTypedNumber();
  };
  std::size_t k = 2;  // after the fixture's two
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Do([&](Admin& a) { return a.Add({c.number, "Ed", "Fo", "1"}); }), 0) << err_.str();
    const int d = c.march_day;
    punch_at("gate", c.number, MakeReading(2026, 3, d, 8, 0, 5, 70));
    punch_at("desk", c.number, MakeReading(2026, 3, d, 8, 0, c.desk_second, c.desk_hundredths));
    ASSERT_FALSE(ReadClockIn(RecordAt(k)).IsOpen()) << "clocked in and out";
    ASSERT_EQ(Verify(), 0) << out_.str() << err_.str();
    EXPECT_THAT(out_.str(), Not(HasSubstr("Interrupted")));

    punch_at("desk", c.number, MakeReading(2026, 3, d, 16, 0));
    const ClockInFields open = ReadClockIn(RecordAt(k));
    EXPECT_TRUE(open.IsOpen() && open.hour == 16) << "clocked in at 16:00, not out";
    const int day = 59 + d;  // of March d
    EXPECT_TRUE(UsedPair(RecordAt(k), 0, day)) << "the 08:00 pair filed";
    EXPECT_FALSE(UsedPair(RecordAt(k), 1, day)) << "and no second one";
    ASSERT_EQ(Verify(), 0) << out_.str() << err_.str();
    ++k;
  }
}

// The other way round: the clock-in at "desk" is stamped before the clock-out at "gate" that
// came before it. Verify holds the file's open clock-in to the later one.
TEST_F(JournalCommandsTest, AClockInStampedBeforeTheClockOutBeforeItStillFollowsIt) {
  const auto punch_at = [&](const char* station, const ClockReading& when) {
    FakePanel panel;
    SimulatedClock clock(when);
    panel.TypeNumber("12");
    Station s(panel, clock, panel.waiter(), dir_, station, {.repeat_guard = {}});
    s.PunchTypedNumber();
  };
  punch_at("gate", MakeReading(2026, 3, 2, 8, 0));
  punch_at("gate", MakeReading(2026, 3, 2, 16, 0, 5, 70));
  punch_at("desk", MakeReading(2026, 3, 2, 16, 0, 5, 50));
  ASSERT_TRUE(ReadClockIn(RecordAt(0)).IsOpen()) << "out, then in again";
  ASSERT_EQ(Verify(), 0) << out_.str() << err_.str();
  punch_at("desk", MakeReading(2026, 3, 2, 20, 0));
  EXPECT_TRUE(UsedPair(RecordAt(0), 1, 61)) << "the 16:00 to 20:00 pair filed";
  ASSERT_EQ(Verify(), 0) << out_.str() << err_.str();
}

// With the journal on, list and show give an open clock-in with its date, and clock-out without
// --date refuses one of an earlier day, naming the day; with --date it is filed.
TEST_F(JournalCommandsTest, AnOpenClockInHasItsDateAndAnEarlierDaysClockOutNeedsIt) {
  Punch("12", MakeReading(2026, 12, 18, 17, 30));
  clock_.Set(MakeReading(2026, 12, 19, 9, 0));
  ASSERT_EQ(Do([](Admin& a) { return a.List(); }), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("in since 12-18 17:30, zone 1"));
  ASSERT_EQ(Do([](Admin& a) { return a.Show("12"); }), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("Status: in since 12-18 17:30, zone 1"));

  const Bytes before = EmployeeBytes();
  EXPECT_EQ(Do([](Admin& a) { return a.ClockOut({"12", "08:30", {}, {}}); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("clocked in on 12-18 at 17:30"));
  EXPECT_EQ(EmployeeBytes(), before);
  ASSERT_EQ(Do([](Admin& a) { return a.ClockOut({"12", "18:00", "12-18", {}}); }), 0) << err_.str();

  // A clock-in of today needs no date.
  Punch("12", MakeReading(2026, 12, 19, 8, 0));
  ASSERT_EQ(Do([](Admin& a) { return a.ClockOut({"12", "08:30", {}, {}}); }), 0) << err_.str();
}

TEST_F(JournalCommandsTest, VerifyNamesEachWayTheJournalAndTheFileCanDisagree) {
  Shift("12", MakeReading(2026, 3, 2, 8, 0), MakeReading(2026, 3, 2, 16, 0));
  Punch("12", MakeReading(2026, 3, 3, 8, 0));
  const std::vector<std::string> lines = ReadLines(Front());
  ASSERT_EQ(lines.size(), 3u);
  const Bytes employees = EmployeeBytes();
  auto edited = lines;
  edited[1].replace(edited[1].find("\"zone\":1"), 8, "\"zone\":2");

  struct Case {
    const char* name;
    std::function<void()> damage;
    std::vector<std::string> named;
  };
  const Case kCases[] = {
      {"a line changed by hand",
       [&] { WriteLines(Front(), edited); },
       {"front.jsonl line 2: hash does not match"}},
      {"a line deleted",
       [&] {
         WriteLines(Front(), {lines[0], lines[2]});
       },
       {"front.jsonl line 2: seq 3 where 2 was expected",
        "record 0 (number 12), 03-02 slot 0: a pair (08:00 to 16:00 zone 1) with no event"}},
      {"lines reordered",
       [&] {
         WriteLines(Front(), {lines[1], lines[0], lines[2]});
       },
       {"front.jsonl line 1: seq 2 where 1"}},
      {"a pair written by another program",
       [&] {
         Record r = RecordAt(1);
         r[PunchPairOffset(0, 100)] = 4;
         r[PunchPairOffset(0, 100) + 1] = 9;
         r[PairZoneOffset(0, 100)] = 2;
         Bytes b = employees;
         std::copy(r.begin(), r.end(), b.begin() + kRecordSize);
         WriteBytes(EmployeePath(), b);
       },
       {"record 1 (number 7), 04-10 slot 0: a pair (09:00 to 00:00 zone 2) with no event"}},
      {"an open clock-in written by another program",
       [&] {
         Bytes b = employees;
         b[kRecordSize + rec::kStatus.offset] = 1;
         b[kRecordSize + rec::kZone.offset] = 2;
         WriteBytes(EmployeePath(), b);
       },
       {"record 1 (number 7): an open clock-in 00:00 zone 2 with no event"}},
      {"a clock-in older than the last change, gone from the file",
       [&] {
         Punch("7", MakeReading(2026, 3, 3, 9, 0));  // record 1's: record 0's stays its last
         Bytes b = EmployeeBytes();
         std::fill_n(b.begin() + rec::kStatus.offset, 4, 0);
         b[PairZoneOffset(0, 61)] = 0;  // and the pair of its earlier clock-out
         WriteBytes(EmployeePath(), b);
       },
       {"record 0 (number 12), 03-02 slot 0: the clock-out of " + Front().string() +
        " line 2 is not in the file"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteLines(Front(), lines);
    WriteBytes(EmployeePath(), employees);
    ASSERT_EQ(Verify(), 0) << out_.str();
    c.damage();
    EXPECT_EQ(Verify(), 1);
    for (const std::string& n : c.named) EXPECT_THAT(out_.str(), HasSubstr(n));
    EXPECT_THAT(err_.str(), HasSubstr("between the journal and"));
  }
}

// A station stopped between its event and the record's write: verify tells the change as
// interrupted, no difference, and the employee's next punch finishes it before its own.
TEST_F(JournalCommandsTest, AChangeJournaledAndNotMadeIsInterruptedUntilTheNextPunch) {
  Shift("12", MakeReading(2026, 3, 2, 8, 0), MakeReading(2026, 3, 2, 16, 0));
  Punch("12", MakeReading(2026, 3, 3, 8, 0));
  Bytes b = EmployeeBytes();  // the last clock-in's bytes never reached the file
  std::fill_n(b.begin() + rec::kStatus.offset, 4, 0);
  WriteBytes(EmployeePath(), b);
  ASSERT_EQ(Verify(), 0) << out_.str() << err_.str();
  EXPECT_THAT(out_.str(),
              HasSubstr("Interrupted: record 0 (number 12): the clock-in of " + Front().string() +
                        " line 3 was journaled and its program stopped before the "
                        "record was written; the next change of the record finishes "
                        "it.\n"));
  EXPECT_THAT(out_.str(), HasSubstr("agree"));

  Punch("12", MakeReading(2026, 3, 3, 16, 0));
  const auto pair = UsedPair(RecordAt(0), 0, 62);  // March 3
  ASSERT_TRUE(pair) << "the clock-in finished, then clocked out";
  EXPECT_EQ(pair->bytes, (std::array<std::uint8_t, kPunchPairSize>{4, 8, 0, 16, 0}));
  ASSERT_EQ(Verify(), 0) << out_.str();
  EXPECT_THAT(out_.str(), Not(HasSubstr("Interrupted")));
}

// An add stopped after its event, before its record reached the file: interrupted, not a
// difference, until the next add takes the index.
TEST_F(JournalCommandsTest, AnAddJournaledAndNeverWrittenIsInterruptedUntilTheNextAdd) {
  const Bytes two = EmployeeBytes();
  ASSERT_EQ(Do([](Admin& a) { return a.Add({"30", "Cy", "Do", "3"}); }), 0) << err_.str();
  WriteBytes(EmployeePath(), two);  // the record never written
  ASSERT_EQ(Verify(), 0) << out_.str() << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("Interrupted: record 2: the add of "));
  EXPECT_THAT(out_.str(), HasSubstr("the next add takes its place"));
  ASSERT_EQ(Do([](Admin& a) { return a.Add({"31", "Di", "Ek", "1"}); }), 0) << err_.str();
  ASSERT_EQ(Verify(), 0) << out_.str();
  EXPECT_THAT(out_.str(), Not(HasSubstr("Interrupted")));
}

// A compact stopped between its event and its rename leaves the old file and its copy beside
// it, while its event holds the file as renumbered: the next punch renames the copy over the
// file first and punches the record where the compact put it, journaling nothing new. A copy
// that no longer holds the file's records (written meanwhile by a program that did not finish
// the compact first; here by hand) is left: the next compact journals the stopped one as
// failed and drops its copy, and the journal agrees with the file again.
TEST_F(JournalCommandsTest, ACompactStoppedBeforeItsRenameIsFinishedOrAbandoned) {
  ASSERT_EQ(Do([](Admin& a) { return a.Remove("12", false); }), 0) << err_.str();
  const Bytes before = EmployeeBytes();
  ASSERT_EQ(Do([](Admin& a) { return a.Compact(false); }), 0) << err_.str();
  const Bytes compacted = EmployeeBytes();
  const std::filesystem::path copy = EmployeePath().string() + ".compact";
  const auto stop_before_rename = [&] {
    WriteBytes(copy, compacted);
    WriteBytes(EmployeePath(), before);
  };
  const auto admin_events = [&] {
    std::vector<std::string> events;
    for (const auto& line : ReadLines(JournalFile(dir_, "admin-" + HostName()))) {
      events.push_back(nlohmann::json::parse(line)["event"]);
    }
    return events;
  };

  stop_before_rename();
  const std::size_t events_before = admin_events().size();
  Punch("7", MakeReading(2026, 3, 3, 8, 0));
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(EmployeeBytes().size(), compacted.size());
  EXPECT_EQ(RecordAt(0)[rec::kStatus.offset], 1) << "7 punched where the compact put it";
  ASSERT_EQ(Verify(), 0) << out_.str();
  EXPECT_EQ(admin_events().size(), events_before);
  const Record seven_in = RecordAt(0);

  stop_before_rename();
  ReplaceRecordInFile(EmployeePath(), 1, seven_in);  // 7 clocked in, by hand
  Punch("7", MakeReading(2026, 3, 3, 16, 0));        // into the old file, record 1
  EXPECT_TRUE(std::filesystem::exists(copy));
  ASSERT_EQ(Verify(), 1) << "the compact's event holds the file as renumbered";

  clock_.Set(MakeReading(2026, 3, 3, 17, 0));  // after the punch
  ASSERT_EQ(Do([](Admin& a) { return a.Compact(false); }), 0) << err_.str();
  EXPECT_FALSE(std::filesystem::exists(copy));
  ASSERT_EQ(Verify(), 0) << out_.str();
  const std::vector<std::string> events = admin_events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
            (std::vector<std::string>{"compact", "failed", "compact"}))
      << testing::PrintToString(events);
}

TEST_F(JournalCommandsTest, VerifyNamesANumberNameOrZonesChangedByHand) {
  // Adds, removes and compacts away a third employee, so that the checks below also run across
  // records that have come and gone.
  ASSERT_EQ(Do([](Admin& a) { return a.Add({"30", "Cy", "Do", "3"}); }), 0) << err_.str();
  ASSERT_EQ(Do([](Admin& a) { return a.Remove("30", false); }), 0) << err_.str();
  ASSERT_EQ(Do([](Admin& a) { return a.Compact(false); }), 0) << err_.str();
  EditOptions edit;
  edit.number = "7";
  // After this edit the journal holds two first names for Bo, and the later one counts: putting
  // "Bo" back by hand must be reported against "Bob".
  edit.first = "Bob";
  ASSERT_EQ(Do([&](Admin& a) { return a.Edit(edit); }), 0) << err_.str();
  // The messages quote the full path of the admin journal, whose name contains the host name, so
  // the expected texts are built from it at run time.
  const std::string admin = JournalFile(dir_, "admin-" + HostName()).string();
  const Bytes employees = EmployeeBytes();
  // Changes one record behind the journal's back: it reads record k from the file, applies the
  // change and writes the good image with that record replaced. No event is written, so verify
  // must notice.
  auto by_hand = [&](std::size_t k, const std::function<void(Record&)>& change) {
    Record r = RecordAt(k);
    change(r);
    Bytes b = employees;
    std::copy(r.begin(), r.end(), b.begin() + static_cast<std::ptrdiff_t>(k * kRecordSize));
    WriteBytes(EmployeePath(), b);
  };
  struct Case {
    const char* name;
    std::function<void()> damage;
    // The message labels a record with the number now in the file, so once 12 has been changed to
    // 13 the record is called number 13.
    std::string named;
  };
  const Case kCases[] = {
      {"a first name an add set",
       [&] { by_hand(0, [](Record& r) { SetText(r, rec::kFirst, "Anx"); }); },
       "record 0 (number 12): first name \"Anx\" in the file, \"Ann\" as " + admin + " line 3"},
      {"a first name an edit set, put back",
       [&] { by_hand(1, [](Record& r) { SetText(r, rec::kFirst, "Bo"); }); },
       "record 1 (number 7): first name \"Bo\" in the file, \"Bob\" as " + admin},
      {"a last name", [&] { by_hand(0, [](Record& r) { SetText(r, rec::kLast, "Lea"); }); },
       "record 0 (number 12): last name \"Lea\" in the file, \"Lee\""},
      {"a number", [&] { by_hand(0, [](Record& r) { SetText(r, rec::kEmpnumber, "13"); }); },
       "record 0 (number 13): number \"13\" in the file, \"12\""},
      {"the zones", [&] { by_hand(1, [](Record& r) { SetZones(r, ParseZones("2,5")); }); },
       "record 1 (number 7): zones \"2,5\" in the file, \"2\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(EmployeePath(), employees);
    ASSERT_EQ(Verify(), 0) << out_.str();
    c.damage();
    EXPECT_EQ(Verify(), 1);
    EXPECT_THAT(out_.str(), HasSubstr(c.named));
  }
}

TEST_F(JournalCommandsTest, VerifyHoldsTheBaselinesNamesAndARemovedNumber) {
  // With the journal gone, the adds that named the employees are gone too. The new journal starts
  // from a baseline of the records it finds, and verify must hold the names against that.
  std::filesystem::remove_all(JournalDir(dir_));
  ASSERT_EQ(Do([](Admin& a) { return a.JournalStart(); }), 0) << err_.str();
  // Comes after the baseline, so the number expected in record 1 is no longer the baseline's 7 but
  // none at all.
  ASSERT_EQ(Do([](Admin& a) { return a.Remove("7", false); }), 0) << err_.str();
  ASSERT_EQ(Verify(), 0) << out_.str();
  const Bytes employees = EmployeeBytes();
  Bytes b = employees;
  b[rec::kLast.offset + 1] = 'X';  // "Lee" to "Xee", in the record the journal found
  WriteBytes(EmployeePath(), b);
  EXPECT_EQ(Verify(), 1);
  EXPECT_THAT(out_.str(), HasSubstr("record 0 (number 12): last name \"Xee\" in the file, "
                                    "\"Lee\" as the baseline of"));
  // The removed record given its number back by hand.
  b = employees;
  // Only the number is put back, into a good copy of the file, so the change to "Xee" above plays
  // no part in this finding.
  Record r = RecordAt(1);
  SetText(r, rec::kEmpnumber, "7");
  std::copy(r.begin(), r.end(), b.begin() + kRecordSize);
  WriteBytes(EmployeePath(), b);
  EXPECT_EQ(Verify(), 1);
  EXPECT_THAT(out_.str(), HasSubstr("number \"7\" in the file, \"(removed)\""));
}

TEST_F(JournalCommandsTest, ChangeMarkedFailedIsNotExpectedInTheFile) {
  const Bytes before = EmployeeBytes();
  Punch("12", MakeReading(2026, 3, 3, 8, 0));
  WriteBytes(EmployeePath(), before);  // as if the write had failed
  ASSERT_EQ(Verify(), 0) << out_.str();
  EXPECT_THAT(out_.str(), HasSubstr("Interrupted: record 0 (number 12): the clock-in of"))
      << "without its failed event, a change the next one finishes";
  JournalWriter(dir_, "front", "front").AppendFailed(MakeReading(2026, 3, 3, 8, 0), {"12", 0}, 1);
  EXPECT_EQ(Verify(), 0) << out_.str();
  EXPECT_THAT(out_.str(), Not(HasSubstr("Interrupted")));
}

// Shifts filed before the journal began have no events: the report by dates says how many of
// its days' pairs it leaves out, and only when there are any.
TEST_F(JournalCommandsTest, ReportSaysHowManyPairsWereFiledBeforeTheJournal) {
  std::filesystem::remove_all(JournalDir(dir_));
  Shift("12", MakeReading(2026, 3, 2, 8, 0), MakeReading(2026, 3, 2, 16, 0));
  Shift("7", MakeReading(2026, 3, 3, 8, 0), MakeReading(2026, 3, 3, 12, 0));
  clock_.Set(MakeReading(2026, 3, 4, 7, 0));
  ASSERT_EQ(Do([](Admin& a) { return a.JournalStart(); }), 0) << err_.str();
  Shift("12", MakeReading(2026, 3, 4, 8, 0), MakeReading(2026, 3, 4, 9, 0));
  const std::string kNote =
      " of these days filed before the journal began on 2026-03-04 count nothing here; a report "
      "by MM-DD counts the employee file";
  struct Case {
    const char* from;
    const char* to;
    bool csv;
    std::string out_has;  // in the report, or for CSV on stderr
  };
  const Case kCases[] = {
      {"2026-03-01", "2026-03-31", false, "2 pairs" + kNote + ".\n"},
      {"2026-03-02", "2026-03-02", false, "1 pair" + kNote + ".\n"},
      {"2026-03-01", "2026-03-31", true, "warning: 2 pairs" + kNote + "\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to);
    ASSERT_EQ(Report({c.from, c.to, c.csv}), 0) << err_.str();
    EXPECT_THAT(c.csv ? err_.str() : out_.str(), HasSubstr(c.out_has));
    if (c.csv) {
      EXPECT_EQ(out_.str(),
                "number,first name,last name,date,zone,zone name,hours,clock_change,removed\r\n"
                "12,Ann,Lee,2026-03-04,1,Zone 1,1.00,,\r\n");
    }
  }
  // Days with no pair from before the journal: no note.
  for (const char* day : {"2026-03-04", "2025-03-02"}) {
    SCOPED_TRACE(day);
    ASSERT_EQ(Report({day, day, false}), 0) << err_.str();
    EXPECT_THAT(out_.str(), Not(HasSubstr("before the journal began")));
    EXPECT_THAT(err_.str(), Not(HasSubstr("before the journal began")));
  }
}

TEST_F(JournalCommandsTest, PairsFiledBeforeTheJournalBeganAreItsBaseline) {
  std::filesystem::remove_all(JournalDir(dir_));
  // These values go straight into the file while there is no journal, so neither the pair on day 5
  // nor the open clock-in has an event. Verify can accept them only as part of the baseline.
  Record old = RecordAt(0);
  old[PunchPairOffset(0, 5)] = 4;
  old[PairZoneOffset(0, 5)] = 1;
  old[rec::kStatus.offset] = 1;  // and clocked in since
  old[rec::kZone.offset] = 1;
  ReplaceRecordInFile(EmployeePath(), 0, old);
  ASSERT_EQ(Do([](Admin& a) { return a.JournalStart(); }), 0) << err_.str();
  // This event ends a clock-in that no event began; verify has to take its start from the
  // baseline.
  Punch("12", MakeReading(2026, 1, 6, 16, 0));  // clocks out the open clock-in
  EXPECT_EQ(Verify(), 0) << out_.str();
}

TEST_F(JournalCommandsTest, ReportCountsEachDayOfItsOwnYear) {
  // Day 365 in three years; a night shift booked on the day it began.
  Shift("12", MakeReading(2025, 12, 31, 8, 0), MakeReading(2025, 12, 31, 16, 0));
  Shift("12", MakeReading(2026, 12, 31, 22, 0), MakeReading(2027, 1, 1, 2, 0));
  Shift("12", MakeReading(2027, 1, 1, 8, 0), MakeReading(2027, 1, 1, 12, 30));
  Shift("7", MakeReading(2027, 1, 2, 8, 0), MakeReading(2027, 1, 2, 9, 0));
  struct Case {
    const char* from;
    const char* to;
    std::string csv;
  };
  const std::string kHeader =
      "number,first name,last name,date,zone,zone name,hours,clock_change,removed\r\n";
  const Case kCases[] = {
      {"2026-12-31", "2027-01-01",
       kHeader +
           "12,Ann,Lee,2026-12-31,1,Zone 1,4.00,,\r\n12,Ann,Lee,2027-01-01,1,Zone 1,4.50,,\r\n"},
      {"2025-12-31", "2025-12-31", kHeader + "12,Ann,Lee,2025-12-31,1,Zone 1,8.00,,\r\n"},
      {"2027-01-02", "2027-01-09", kHeader + "7,Bo,Ek,2027-01-02,2,Zone 2,1.00,,\r\n"},
      {"2026-06-01", "2026-06-30", kHeader},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to);
    ReportOptions o{c.from, c.to, true};
    ASSERT_EQ(Report(o), 0) << err_.str();
    EXPECT_EQ(out_.str(), c.csv);
  }
  // The employee file alone cannot tell the years apart: 12-31 holds both years' shifts.
  ASSERT_EQ(Report({"12-31", "12-31", true}), 0);
  EXPECT_THAT(out_.str(), HasSubstr("12,Ann,Lee,12-31,1,Zone 1,12.00,,\r\n"));
}

// A name, zone name or reason that a spreadsheet would run as a formula is written as text
// (a leading ') in the report by dates, the report by MM-DD and the history; numbers, dates
// and hours are not touched.
TEST_F(JournalCommandsTest, TypedTextThatLooksLikeAFormulaIsTextInEveryCsv) {
  ASSERT_EQ(Do([](Admin& a) {
              a.SetReason("=cmd|' /C calc'!A0");
              return a.Add({"30", "=1+2", "@Lee", "1"});
            }),
            0)
      << err_.str();
  ASSERT_EQ(Do([](Admin& a) { return a.SetZone("1", "+Dock"); }), 0) << err_.str();
  Shift("30", MakeReading(2026, 3, 2, 8, 0), MakeReading(2026, 3, 2, 16, 0));

  ASSERT_EQ(Report({"2026-03-02", "2026-03-02", true}), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("\r\n30,'=1+2,'@Lee,2026-03-02,1,'+Dock,8.00,,\r\n"));
  ASSERT_EQ(Report({"03-02", "03-02", true}), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("\r\n30,'=1+2,'@Lee,03-02,1,'+Dock,8.00,,\r\n"));

  HistoryOptions history;
  history.number = "30";
  history.csv = true;
  ASSERT_EQ(Do([&](Admin& a) { return a.History(history); }), 0) << err_.str();
  std::istringstream lines(out_.str());
  std::string line;
  int rows = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    // Each field begins after a comma or a field's opening quote.
    for (const char* formula : {",=", ",+", ",@", ",\"=", ",\"+", ",\"@"}) {
      EXPECT_THAT(line, Not(HasSubstr(formula)));
    }
    ++rows;
  }
  EXPECT_GE(rows, 3);  // the header, the add, the two punches
  EXPECT_THAT(out_.str(), HasSubstr("'"));
}

TEST_F(JournalCommandsTest, WeeksWithOvertimeAndTotalsInTheirOwnFile) {
  // ISO week 2026-W53 runs from Monday 2026-12-28 to Sunday 2027-01-03: 5 x 9 hours.
  for (int i = 0; i < 5; ++i) {
    const std::chrono::sys_days d =
        std::chrono::sys_days{
            Date{std::chrono::year{2026}, std::chrono::December, std::chrono::day{28}}} +
        std::chrono::days{i};
    const Date date{d};
    const int y = static_cast<int>(date.year());
    const int m = static_cast<int>(static_cast<unsigned>(date.month()));
    const int dd = static_cast<int>(static_cast<unsigned>(date.day()));
    Shift("12", MakeReading(y, m, dd, 7, 0), MakeReading(y, m, dd, 16, 0));
  }
  Shift("12", MakeReading(2027, 1, 4, 8, 0), MakeReading(2027, 1, 4, 14, 0));  // W01: 6 hours
  Shift("7", MakeReading(2027, 1, 2, 8, 0), MakeReading(2027, 1, 2, 20, 0));   // W53: 12 hours
  const auto totals = dir_ / "totals.csv";
  ReportOptions o{"2026-12-28", "2027-01-10", true, "week", 40.0, totals.string()};
  ASSERT_EQ(Report(o), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "number,first name,last name,iso_year,iso_week,week_start,zone,zone name,hours,"
            "punched_hours,paid_hours,overtime_hours,clock_change,removed\r\n"
            "12,Ann,Lee,2026,53,2026-12-28,1,Zone 1,45.00,45.00,45.00,5.00,,\r\n"
            "12,Ann,Lee,2027,1,2027-01-04,1,Zone 1,6.00,6.00,6.00,0.00,,\r\n"
            "7,Bo,Ek,2026,53,2026-12-28,2,Zone 2,12.00,12.00,12.00,0.00,,\r\n");
  const Bytes t = ReadBytes(totals);
  EXPECT_EQ(std::string(t.begin(), t.end()),
            "number,first name,last name,hours,punched_hours,paid_hours,overtime_hours,removed\r\n"
            "12,Ann,Lee,51.00,51.00,51.00,5.00,\r\n"
            "7,Bo,Ek,12.00,12.00,12.00,0.00,\r\n");

  o.csv = false;
  ASSERT_EQ(Report(o), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("overtime after 40.00 hours a week"));
  EXPECT_THAT(out_.str(), HasSubstr("12      Ann Lee  Total                                        "
                                    " 51.00  51.00      5.00\n"));
}

// Figures by hand: 07:52-16:08 punched 8.27, on the quarter hour 07:45-16:15 8.50, less the
// break 8.00, 0.50 of them over 7.50 a day; 07:07-13:08 punched 6.02, 07:00-13:15 6.25, 5.75;
// a night shift 22:08-06:07 (the station files it on the day of its clock-out, past 05:00)
// punched 7.98, 22:15-06:00 7.75, 7.25. A removed and compacted
// employee keeps the number and the names the journal gave it.
TEST_F(JournalCommandsTest, ReportPaysUnderTheRulesAndKeepsALeaversNumberAndName) {
  Shift("12", MakeReading(2026, 3, 2, 7, 52), MakeReading(2026, 3, 2, 16, 8));
  Shift("12", MakeReading(2026, 3, 3, 7, 7), MakeReading(2026, 3, 3, 13, 8));
  Shift("7", MakeReading(2026, 3, 2, 22, 8), MakeReading(2026, 3, 3, 6, 7));
  clock_.Set(MakeReading(2026, 3, 4, 9, 0));
  ASSERT_EQ(Do([](Admin& a) { return a.Remove("12", false); }), 0) << err_.str();
  ASSERT_EQ(Do([](Admin& a) { return a.Compact(false); }), 0) << err_.str();
  const auto rules = dir_ / "site-rules";
  std::ofstream(rules) << "round=15\nbreak-after=6\nbreak=30\ndaily-overtime-after=7.5\n";
  ReportOptions o{"2026-03-02", "2026-03-08", true, "day", 40.0};
  o.rules = rules.string();
  ASSERT_EQ(Report(o), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "number,first name,last name,date,zone,zone name,hours,punched_hours,paid_hours,"
            "overtime_hours,clock_change,removed\r\n"
            "12,Ann,Lee,2026-03-02,1,Zone 1,8.00,8.27,8.00,0.50,,yes\r\n"
            "12,Ann,Lee,2026-03-03,1,Zone 1,5.75,6.02,5.75,0.00,,yes\r\n"
            "7,Bo,Ek,2026-03-03,2,Zone 2,7.25,7.98,7.25,0.00,,\r\n");
  o.csv = false;
  ASSERT_EQ(Report(o), 0) << err_.str();
  EXPECT_THAT(out_.str(),
              HasSubstr("Paid under the rules: times rounded to 15 minutes, an unpaid 30-minute "
                        "break after 6.00 hours a day, overtime after 7.50 hours a day or 40.00 "
                        "hours a week.\n"));
  EXPECT_THAT(out_.str(), HasSubstr("12      Ann Lee (removed)  Total                   "
                                    "14.29  13.75      0.50\n"));
}

// A pay period approved; its shifts changed in employee.dat behind the journal's back; verify
// names the employee until the period is reopened; approved again it holds the file as it is.
TEST_F(JournalCommandsTest, AnApprovedPeriodsDigestsCatchAChangeBehindTheJournalsBack) {
  Shift("12", MakeReading(2026, 3, 2, 8, 0), MakeReading(2026, 3, 2, 16, 0));
  Shift("7", MakeReading(2026, 3, 3, 8, 0), MakeReading(2026, 3, 3, 12, 0));
  clock_.Set(MakeReading(2026, 3, 9, 9, 0));
  ReportOptions week{"2026-03-02", "2026-03-08"};
  ASSERT_EQ(Do([&](Admin& a) {
              a.SetReason("checked with the team leads");
              return a.PeriodApprove(week);
            }),
            0)
      << err_.str();
  EXPECT_EQ(out_.str(), "Approved the pay period 2026-03-02 to 2026-03-08: 2 employees.\n");
  EXPECT_EQ(Verify(), 0) << out_.str();
  EXPECT_EQ(Do([&](Admin& a) { return a.PeriodApprove({"2026-03-08", "2026-03-14"}); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("a day of it is in the pay period 2026-03-02 to 2026-03-08"));

  // 16:00 becomes 16:50 in Ann's record (record 0), day 61 (03-02), slot 0.
  {
    std::fstream f(EmployeePath(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(PunchPairOffset(0, 61) + rec::kPairOutHundredths));
    f.put(static_cast<char>(50));
  }
  EXPECT_EQ(Verify(), 1);
  EXPECT_THAT(out_.str(), HasSubstr("employee 12: the shifts in the pay period 2026-03-02 to "
                                    "2026-03-08 (approved "));
  EXPECT_THAT(out_.str(), testing::Not(HasSubstr("employee 7:")));

  EXPECT_EQ(Do([&](Admin& a) { return a.PeriodReopen(week); }), 2);
  EXPECT_THAT(err_.str(), HasSubstr("give --reason"));
  ASSERT_EQ(Do([&](Admin& a) {
              a.SetReason("Ann stayed late");
              return a.PeriodReopen(week);
            }),
            0)
      << err_.str();
  ASSERT_EQ(Do([&](Admin& a) { return a.PeriodList(); }), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("2026-03-02  2026-03-08  2026-03-09T09:00:00"));
  EXPECT_THAT(out_.str(), HasSubstr("12.00  2026-03-09T09:00:00"));
  ASSERT_EQ(Do([&](Admin& a) { return a.PeriodApprove(week); }), 0) << err_.str();
  ASSERT_EQ(Verify(), 1) << "the file still differs from its journal";
  EXPECT_THAT(out_.str(), testing::Not(HasSubstr("pay period")));
}

// A shift journaled after its period's approval is a change the report marks and verify
// accepts: the journal says who made it and when.
TEST_F(JournalCommandsTest, TheReportMarksHoursJournaledAfterTheirApproval) {
  Shift("12", MakeReading(2026, 3, 2, 8, 0), MakeReading(2026, 3, 2, 16, 0));
  clock_.Set(MakeReading(2026, 3, 4, 12, 0));
  ASSERT_EQ(Do([](Admin& a) {
              return a.PeriodApprove({"2026-03-02", "2026-03-08"});
            }),
            0)
      << err_.str();
  Shift("12", MakeReading(2026, 3, 5, 8, 0), MakeReading(2026, 3, 5, 12, 0));
  clock_.Set(MakeReading(2026, 3, 9, 9, 0));
  ASSERT_EQ(Report({"2026-03-02", "2026-03-08", true}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "number,first name,last name,date,zone,zone name,hours,changed_after_approval,"
            "clock_change,removed\r\n"
            "12,Ann,Lee,2026-03-02,1,Zone 1,8.00,,,\r\n"
            "12,Ann,Lee,2026-03-05,1,Zone 1,4.00,yes,,\r\n");
  ASSERT_EQ(Report({"2026-03-02", "2026-03-08", false}), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("Approved: pay period 2026-03-02 to 2026-03-08 (approved "
                                    "2026-03-04T12:00:00+00:00 by admin:"));
  EXPECT_THAT(out_.str(), HasSubstr("2026-03-05  1 Zone 1   4.00!\n"));
  EXPECT_THAT(out_.str(), HasSubstr("! hours with a shift journaled after its pay period"));
  EXPECT_EQ(Verify(), 0) << out_.str();

  // The report of the employee file by MM-DD names the approval its days fall in, as well.
  ASSERT_EQ(Report({"03-05", "03-09", false}), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("Hours worked from 03-05 to 03-09\nApproved: pay period "
                                    "2026-03-02 to 2026-03-08 (approved 2026-03-04T12:00:00"));
  ASSERT_EQ(Report({"03-09", "03-10", false}), 0) << err_.str();
  EXPECT_THAT(out_.str(), Not(HasSubstr("Approved:")));
}

// A forgotten clock-out filed into an approved pay period: refused, then made with
// --after-approval and a reason, and marked in the report.
TEST_F(JournalCommandsTest, AClockOutIntoAnApprovedPeriodNeedsAfterApproval) {
  Shift("12", MakeReading(2026, 3, 2, 8, 0), MakeReading(2026, 3, 2, 16, 0));
  Punch("7", MakeReading(2026, 3, 3, 8, 0));  // forgets to clock out
  clock_.Set(MakeReading(2026, 3, 9, 9, 0));
  ASSERT_EQ(Do([](Admin& a) {
              return a.PeriodApprove({"2026-03-02", "2026-03-08"});
            }),
            0)
      << err_.str();
  ClockOutOptions late{"7", "12:00", "03-03", std::nullopt};
  EXPECT_EQ(Do([&](Admin& a) { return a.ClockOut(late); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("the work day 2026-03-03 is in the pay period 2026-03-02 to "
                                    "2026-03-08"));
  late.after_approval = true;
  EXPECT_EQ(Do([&](Admin& a) { return a.ClockOut(late); }), 2);
  EXPECT_THAT(err_.str(), HasSubstr("give --reason"));
  ASSERT_EQ(Do([&](Admin& a) {
              a.SetReason("Bo forgot; his lead confirmed noon");
              return a.ClockOut(late);
            }),
            0)
      << err_.str();
  ASSERT_EQ(Report({"2026-03-02", "2026-03-08", true}), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("7,Bo,Ek,2026-03-03,2,Zone 2,4.00,yes,,\r\n"));
  EXPECT_THAT(out_.str(), HasSubstr("12,Ann,Lee,2026-03-02,1,Zone 1,8.00,,,\r\n"));
}

// Every correction of a shift of an approved pay period, and clearing a clock-in of one, is
// refused (the file as it was) unless --after-approval comes with a reason; then it is made and
// the report marks the day. Once the period is reopened the same kind of change needs neither.
TEST_F(JournalCommandsTest, EachChangeInsideAnApprovedPeriodNeedsAfterApproval) {
  Shift("12", MakeReading(2026, 3, 2, 8, 0), MakeReading(2026, 3, 2, 12, 0));
  Shift("12", MakeReading(2026, 3, 2, 13, 0), MakeReading(2026, 3, 2, 16, 0));
  Shift("12", MakeReading(2026, 3, 3, 8, 0), MakeReading(2026, 3, 3, 16, 0));
  Shift("7", MakeReading(2026, 3, 4, 8, 0), MakeReading(2026, 3, 4, 12, 0));
  Punch("7", MakeReading(2026, 3, 4, 13, 0));  // clock-ins to clear
  Punch("12", MakeReading(2026, 3, 6, 8, 0));
  clock_.Set(MakeReading(2026, 3, 9, 9, 0));
  const ReportOptions week{"2026-03-02", "2026-03-08"};
  ASSERT_EQ(Do([&](Admin& a) { return a.PeriodApprove(week); }), 0) << err_.str();

  using Change = std::function<int(Admin&, bool after_approval)>;
  const struct {
    const char* what;
    Change change;           // inside the approved period
    const char* marked_row;  // the report's row of the day after it
    Change after_reopen;     // the same kind of change once it is reopened
  } kCases[] = {
      {"shift add",
       [](Admin& a, bool after) {
         return a.ShiftAdd(
             {"12", "03-05", "08:00", "12:00", std::nullopt, std::nullopt, false, after});
       },
       "12,Ann,Lee,2026-03-05,1,Zone 1,4.00,yes,,\r\n",
       [](Admin& a, bool after) {
         return a.ShiftAdd(
             {"12", "03-06", "08:00", "12:00", std::nullopt, std::nullopt, false, after});
       }},
      {"shift change",
       [](Admin& a, bool after) {
         return a.ShiftChange({"12", "2026-03-03", "0", std::nullopt, std::string("17:00"),
                               std::nullopt, false, after});
       },
       "12,Ann,Lee,2026-03-03,1,Zone 1,9.00,yes,,\r\n",
       [](Admin& a, bool after) {
         return a.ShiftChange({"12", "2026-03-03", "0", std::nullopt, std::string("16:00"),
                               std::nullopt, false, after});
       }},
      {"shift delete",
       [](Admin& a, bool after) {
         return a.ShiftDelete({"12", "2026-03-02", "1", after});
       },
       "12,Ann,Lee,2026-03-02,1,Zone 1,4.00,yes,,\r\n",
       [](Admin& a, bool after) {
         return a.ShiftDelete({"12", "2026-03-02", "0", after});
       }},
      {"clear", [](Admin& a, bool after) { return a.Clear("7", after); },
       "7,Bo,Ek,2026-03-04,2,Zone 2,4.00,yes,,\r\n",
       [](Admin& a, bool after) { return a.Clear("12", after); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Report({"2026-03-02", "2026-03-08", true}), 0) << err_.str();
    EXPECT_THAT(out_.str(), Not(HasSubstr(c.marked_row)));
    const Bytes before = EmployeeBytes();
    EXPECT_EQ(Do([&](Admin& a) { return c.change(a, false); }), 1);
    EXPECT_THAT(err_.str(), HasSubstr(" is in the pay period 2026-03-02 to 2026-03-08 (approved "));
    EXPECT_THAT(err_.str(), HasSubstr("give --after-approval with --reason"));
    EXPECT_EQ(Do([&](Admin& a) { return c.change(a, true); }), 2);
    EXPECT_THAT(err_.str(), HasSubstr("give --reason"));
    EXPECT_EQ(EmployeeBytes(), before);
    ASSERT_EQ(Do([&](Admin& a) {
                a.SetReason("checked with the team lead");
                return c.change(a, true);
              }),
              0)
        << err_.str();
    ASSERT_EQ(Report({"2026-03-02", "2026-03-08", true}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr(c.marked_row));
  }
  // Ann's clock-in to clear later is days old: not a fault here.
  constexpr double kLongerThanItsOpen = 100;
  EXPECT_EQ(Do([&](Admin& a) { return a.Verify(kLongerThanItsOpen); }), 0)
      << out_.str() << "journaled changes after the approval";

  ASSERT_EQ(Do([&](Admin& a) {
              a.SetReason("payroll reran the week");
              return a.PeriodReopen(week);
            }),
            0)
      << err_.str();
  clock_.Set(MakeReading(2026, 3, 9, 10, 0));
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.what) + " after period reopen");
    EXPECT_EQ(Do([&](Admin& a) { return c.after_reopen(a, false); }), 0) << err_.str();
  }
}

TEST_F(JournalCommandsTest, ReportRefusesWhatItCannotCount) {
  struct Case {
    ReportOptions options;
    const char* error;
  };
  const Case kCases[] = {
      {{"2027-01-02", "2027-01-01", false}, "comes after --to"},
      {{"2027-01-01", "01-02", false}, "both as YYYY-MM-DD, or both as MM-DD"},
      {{"12-01", "12-31", false, "week"}, "give --from and --to as YYYY-MM-DD"},
      {{"2027-01-01", "2027-01-02", false, "day", 169.0}, "the hours of a week, 0 to 168"},
      {{"2027-01-01", "2027-01-02", false, "month"}, "give day or week"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Report(c.options), 2);
    EXPECT_THAT(err_.str(), HasSubstr(c.error));
  }
}

TEST_F(JournalCommandsTest, HistoryMergesEveryFileInTimeOrderWithTheFullDate) {
  Punch("12", MakeReading(2026, 12, 31, 22, 0));
  // The clock-out is recorded at 09:00 although it states 06:00 as the time of leaving. History
  // sorts by when an event was recorded.
  clock_.Set(MakeReading(2027, 1, 1, 9, 0));
  ASSERT_EQ(Do([](Admin& a) {
              // The reason has to be set before the command, which writes it into its event.
              a.SetReason("forgot");
              return a.ClockOut({"12", "06:00", "01-01", {}});
            }),
            0)
      << err_.str();
  // Written last but stamped 08:00, so neither the order of writing nor reading one file after the
  // other would give the order expected below.
  Punch("7", MakeReading(2027, 1, 1, 8, 0));  // between the two, from the other file

  HistoryOptions all;
  // Leaves out the init and the two adds, which were stamped 2025-01-01 in SetUp.
  all.from = "2026-12-31";
  ASSERT_EQ(Do([&](Admin& a) { return a.History(all); }), 0) << err_.str();
  const std::string text = out_.str();
  const auto in = text.find("2026-12-31 22:00:00 +00:00 front");
  const auto other = text.find("2027-01-01 08:00:00 +00:00 front");
  const auto out = text.find("2027-01-01 09:00:00 +00:00 admin:");
  ASSERT_NE(in, std::string::npos) << text;
  ASSERT_NE(other, std::string::npos) << text;
  ASSERT_NE(out, std::string::npos) << text;
  // Compares positions in the text, so the three events must follow one another as they happened,
  // whichever file they came from.
  EXPECT_LT(in, other);
  EXPECT_LT(other, out);
  EXPECT_THAT(text, HasSubstr("2027-01-01 slot 0, 22:00 to 06:00, zone 1; reason: forgot"));
  EXPECT_THAT(text, Not(HasSubstr("init")));

  HistoryOptions one;
  one.number = "12";
  one.csv = true;
  // The last day counts in full: the clock-in at 22:00 on this date is still listed.
  one.to = "2026-12-31";
  ASSERT_EQ(Do([&](Admin& a) { return a.History(one); }), 0) << err_.str();
  // The details contain a comma and are therefore quoted. The last two columns name the journal
  // file and the line the event came from.
  EXPECT_THAT(out_.str(), HasSubstr("2026-12-31T22:00:00+00:00,front,clock-in,12,0,"
                                    "\"zone 1, in 22:00\",front.jsonl,1\r\n"));
  // The number filter must drop Bo's punch, and the end date must drop Ann's clock-out, which was
  // recorded on 2027-01-01.
  EXPECT_THAT(out_.str(), Not(HasSubstr(",7,")));
  EXPECT_THAT(out_.str(), Not(HasSubstr("clock-out")));
}

// Every CSV that ferrow-admin writes (report by day and by week, from the journal and from the
// employee file, their totals, history) quotes a field holding a comma, a quote or a line break,
// and writes a name that begins with "=" after a "'", as text.
TEST_F(JournalCommandsTest, EveryCsvQuotesCommasQuotesAndLineBreaks) {
  clock_.Set(MakeReading(2026, 3, 1, 9, 0));
  ASSERT_EQ(Do([](Admin& a) {
              a.SetBy("supervisor:ann");
              a.SetReason("new name\r\nsee HR");
              return a.Edit({"12", "=1+2", std::nullopt, std::nullopt, std::nullopt});
            }),
            0)
      << err_.str();
  ASSERT_EQ(Do([](Admin& a) {
              return a.Edit({"12", std::nullopt, "O\"Neil, Jr", std::nullopt, std::nullopt});
            }),
            0)
      << err_.str();
  ASSERT_EQ(Do([](Admin& a) { return a.SetZone("1", "=Dock, \"A\""); }), 0) << err_.str();
  Shift("12", MakeReading(2026, 3, 3, 8, 0), MakeReading(2026, 3, 3, 16, 0));
  // A name or zone name that begins as a formula is written as text, with a leading '.
  const std::string kName = "12,'=1+2,\"O\"\"Neil, Jr\",";

  const auto totals = dir_ / "totals.csv";
  struct Case {
    const char* what;
    ReportOptions options;
    std::string csv;
    std::string totals;
  };
  const Case kCases[] = {
      {"journal by day",
       {"2026-03-03", "2026-03-03", true, "day", std::nullopt, totals.string()},
       "number,first name,last name,date,zone,zone name,hours,clock_change,removed\r\n" + kName +
           "2026-03-03,1,\"'=Dock, \"\"A\"\"\",8.00,,\r\n",
       "number,first name,last name,hours,removed\r\n" + kName + "8.00,\r\n"},
      {"journal by week",
       {"2026-03-02", "2026-03-08", true, "week", 4.0, totals.string()},
       "number,first name,last name,iso_year,iso_week,week_start,zone,zone name,hours,"
       "punched_hours,paid_hours,overtime_hours,clock_change,removed\r\n" +
           kName + "2026,10,2026-03-02,1,\"'=Dock, \"\"A\"\"\",8.00,8.00,8.00,4.00,,\r\n",
       "number,first name,last name,hours,punched_hours,paid_hours,overtime_hours,removed\r\n" +
           kName + "8.00,8.00,8.00,4.00,\r\n"},
      {"employee file by day",
       {"03-03", "03-03", true, "day", std::nullopt, totals.string()},
       "number,first name,last name,date,zone,zone name,hours,clock_change,removed\r\n" + kName +
           "03-03,1,\"'=Dock, \"\"A\"\"\",8.00,,\r\n",
       "number,first name,last name,hours,removed\r\n" + kName + "8.00,\r\n7,Bo,Ek,0.00,\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Report(c.options), 0) << err_.str();
    EXPECT_EQ(out_.str(), c.csv);
    EXPECT_EQ(ReadText(totals), c.totals);
  }

  HistoryOptions history;
  history.number = "12";
  history.csv = true;
  ASSERT_EQ(Do([&](Admin& a) { return a.History(history); }), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("2026-03-01T09:00:00+00:00,supervisor:ann,edit,12,0,"
                                    "\"first: Ann -> =1+2; reason: new name\r\nsee HR\",admin-"));
  EXPECT_THAT(out_.str(), HasSubstr(",edit,12,0,\"last: Lee -> O\"\"Neil, Jr\",admin-"));
}

}  // namespace
}  // namespace ferrow::admin
