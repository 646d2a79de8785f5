// ferrow-admin's events: one per changing command with its reason, before the change; a
// journal that cannot be written failing the command with nothing changed; a change that fails
// after its event followed by `failed`; journal start with its baseline.
#include "ferrow/journal/admin_journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "ferrow/journal/journal.h"
#include "tests/ferrow/admin/admin_fixture.h"
#include "tests/ferrow/file_size_limit.h"

namespace ferrow::admin {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing_support::AdminTest;
using testing_support::Employee;
using Json = nlohmann::json;

// Adds to AdminTest a reader for the journal and helpers that plant states in the employee file
// directly. A planted state writes no event, so a test can count on the events of the commands it
// ran and on no others.
class AdminJournalTest : public AdminTest {
 protected:
  std::filesystem::path AdminFile() const { return JournalFile(dir_, "admin-" + HostName()); }
  // Rereads the whole file at each call, in the order written, so a result is a snapshot of that
  // moment. A fault the reader finds fails the test but still returns the events; an ASSERT could
  // not stand here, since it needs a function returning void.
  std::vector<Json> AdminEvents() const {
    std::vector<Json> events;
    JournalReader reader(AdminFile());
    for (JournalLine line; reader.Next(line);) events.push_back(line.event);
    EXPECT_TRUE(reader.Faults().empty());
    return events;
  }
  // Opens a clock-in in record k as the station would have (zone 2 at 7:50).
  // Planted behind the journal's back: at another time than a clock-in the journal filed, or
  // it would be that shift half filed, which the next change finishes.
  void OpenClockIn(std::size_t k, std::uint8_t hour = 7) {
    // Hundredths are parts of an hour: 7 and 50 is half past seven. The record is read back first,
    // so its other fields survive the rewrite.
    Record r = RecordAt(k);
    WriteClockIn(r, {.zone = 2, .hour = hour, .hundredths = 50});
    ReplaceRecordInFile(EmployeePath(), k, r);
  }
  // A partial record after one employee, as an interrupted add leaves it.
  void PlantTail() {
    // Overwrites whatever the file held with one whole record and six stray bytes, so a repair
    // should cut at offset kRecordSize.
    Bytes bytes = EmployeeFileBytes({Employee("1", "A", "B", {1})});
    const Bytes tail = {4, 0, 0, 'x', 0xFF, 7};
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    WriteBytes(EmployeePath(), bytes);
  }
  template <typename F>
  int DoWithReason(const char* reason, F&& command) {
    // The reason is set on the same Admin that then runs the command, and before it, so that the
    // event can carry it. The command's exit code is passed through.
    return Do([&](Admin& a) {
      a.SetReason(reason);
      return command(a);
    });
  }
};

TEST_F(AdminJournalTest, EveryChangingCommandJournalsItsEventWithItsReason) {
  Init();
  ASSERT_EQ(DoWithReason("new hire",
                         [](Admin& a) {
                           return a.Add({"12", "Ann", "Lee", "1,2"});
                         }),
            0)
      << err_.str();
  ASSERT_EQ(DoWithReason("typo",
                         [](Admin& a) {
                           EditOptions e;
                           e.number = "12";
                           e.first = "Anne";
                           return a.Edit(e);
                         }),
            0)
      << err_.str();
  // Planting writes no event, so the next event in the journal is the clock-out's own.
  OpenClockIn(0);
  ASSERT_EQ(DoWithReason("forgot to punch",
                         [](Admin& a) {
                           return a.ClockOut({"12", "11:30", "03-10", {}});
                         }),
            0)
      << err_.str();
  OpenClockIn(0, 9);
  ASSERT_EQ(DoWithReason("wrong badge", [](Admin& a) { return a.Clear("12"); }), 0) << err_.str();
  // Run without a reason, to show below that the event then has no such key.
  ASSERT_EQ(Do([](Admin& a) { return a.SetZone("2", "Dock"); }), 0) << err_.str();
  ASSERT_EQ(DoWithReason("left", [](Admin& a) { return a.Remove("12", false); }), 0) << err_.str();

  const std::vector<Json> events = AdminEvents();
  std::vector<std::string> names;
  for (const Json& e : events) names.push_back(e["event"]);
  // Init alone writes the first two events, so the commands' own begin at index 2: add is 2, edit
  // 3, clock-out 4, clear 5, zone 6, remove 7.
  EXPECT_EQ(names, (std::vector<std::string>{"journal-start", "init", "add", "edit", "clock-out",
                                             "clear", "zone", "remove"}));
  for (const Json& e : events) {
    SCOPED_TRACE(e.dump());
    EXPECT_EQ(e["by"], "admin:" + UserName());
    // The fixture's clock stands still, so each event has the same time and only the place in the
    // file tells their order.
    EXPECT_EQ(e["at"], "2026-03-10T12:00:00+00:00");
  }
  EXPECT_EQ(events[2]["number"], "12");
  EXPECT_EQ(events[2]["record"], 0);
  EXPECT_EQ(events[2]["reason"], "new hire");
  EXPECT_EQ(events[3]["changes"], Json::parse(R"([{"field":"first","old":"Ann","new":"Anne"}])"));
  EXPECT_EQ(events[3]["reason"], "typo");
  // Day of the year counted from 1: 31 for January, 28 for February 2026 and 10 make 69.
  EXPECT_EQ(events[4]["day"], 69);
  EXPECT_EQ(events[4]["slot"], 0);
  EXPECT_EQ(events[4]["in"], Json::parse(R"({"hour":7,"hundredths":50})"));
  // The 11:30 typed on the command line is kept in hundredths of an hour: 30 of 60 minutes is 50.
  EXPECT_EQ(events[4]["out"], Json::parse(R"({"hour":11,"hundredths":50})"));
  EXPECT_EQ(events[4]["zone"], 2);
  EXPECT_EQ(events[4]["reason"], "forgot to punch");
  EXPECT_EQ(events[5]["in"], Json::parse(R"({"hour":9,"hundredths":50})"));
  EXPECT_EQ(events[6]["old"], "Zone 2");
  EXPECT_EQ(events[6]["new"], "Dock");
  // Asked with contains, because indexing a const Json by a key it lacks is undefined. The number,
  // by contrast, is present but null, as a zone belongs to no employee.
  EXPECT_FALSE(events[6].contains("reason"));
  EXPECT_TRUE(events[6]["number"].is_null());
  EXPECT_EQ(events[7]["reason"], "left");
}

TEST_F(AdminJournalTest, RefusedCommandLeavesNoEvent) {
  Init();
  // Counted after Init, whose own events are in the journal already.
  const auto before = AdminEvents().size();
  EXPECT_EQ(Do([](Admin& a) { return a.Clear("77"); }), 1);
  EXPECT_EQ(Do([](Admin& a) { return a.Add({"1", "A", "B", "11"}); }), 2);
  EXPECT_EQ(AdminEvents().size(), before);
}

TEST_F(AdminJournalTest, JournalThatCannotBeWrittenFailsTheCommandWithNothingChanged) {
  Init();
  // The file Init wrote has to go first, or the directory could not take its name. A directory
  // there stops the append even for root, whom permission bits would not stop.
  std::filesystem::remove(AdminFile());
  std::filesystem::create_directory(AdminFile());  // not a file: it cannot be opened to append
  EXPECT_EQ(Do([](Admin& a) { return a.Add({"12", "Ann", "Lee", "1"}); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr(AdminFile().string()));
  EXPECT_THAT(err_.str(), HasSubstr("nothing was changed"));
  // Init leaves employee.dat empty, so a single byte of the refused add would show.
  EXPECT_TRUE(EmployeeBytes().empty());
}

TEST_F(AdminJournalTest, ChangeFailingAfterItsEventIsFollowedByFailed) {
  Init();
  // Fills employee.dat to exactly kRecordSize. The second record would begin at that offset, which
  // is the limit, so its write fails at the first byte.
  ASSERT_EQ(Do([](Admin& a) { return a.Add({"1", "Bob", "Ray", "1"}); }), 0) << err_.str();
  {
    // employee.dat may not grow past one record; the journal stays far below.
    const ferrow::test_support::FileSizeLimit limit(kRecordSize);
    EXPECT_EQ(Do([](Admin& a) { return a.Add({"12", "Ann", "Lee", "1"}); }), 1);
  }
  EXPECT_EQ(EmployeeBytes().size(), kRecordSize);
  const std::vector<Json> events = AdminEvents();
  // Guards the index below: with fewer than two events, size() - 2 would wrap round to a huge
  // number.
  ASSERT_GE(events.size(), 2u);
  const Json& add = events[events.size() - 2];
  EXPECT_EQ(add["event"], "add");
  EXPECT_EQ(add["number"], "12");
  EXPECT_EQ(events.back()["event"], "failed");
  // The `failed` event points back by sequence number to the event whose change did not happen.
  EXPECT_EQ(events.back()["of"], add["seq"]);
}

TEST_F(AdminJournalTest, JournalStartKeepsABaselineOfTheRecordsThen) {
  // Planted by hand and not through Init, which would start the journal itself.
  Plant({Employee("1", "A", "B", {1}), Employee("2", "C", "D", {2})});
  WriteBytes(TcinitPath(), Bytes(kZoneRecordSize, 0));
  // Off until started: a change writes no journal.
  ASSERT_EQ(Do([](Admin& a) { return a.SetZone("1", "Yard"); }), 0) << err_.str();
  EXPECT_FALSE(JournalIsOn(dir_));

  ASSERT_EQ(Do([](Admin& a) { return a.JournalStart(); }), 0) << err_.str();
  EXPECT_EQ(ReadBytes(JournalBaselineFile(dir_)), EmployeeBytes());
  const std::vector<Json> events = AdminEvents();
  // One event only: the zone change made before the start is not entered afterwards.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], "journal-start");
  EXPECT_EQ(events[0]["records"], 2);
  const auto baseline = EmployeeBytes();
  // The hash covers the bytes of employee.dat as they stood at the start, the same bytes the
  // baseline copy holds.
  EXPECT_EQ(events[0]["sha256"],
            ChainHash("", {reinterpret_cast<const char*>(baseline.data()), baseline.size()}));

  EXPECT_EQ(Do([](Admin& a) { return a.JournalStart(); }), 1);
  EXPECT_THAT(err_.str(), HasSubstr("the journal is on"));
}

TEST_F(AdminJournalTest, DemoAndRepairAreJournalledAndVerifyHoldsThemAgainstTheFile) {
  Init();
  ASSERT_EQ(Do([](Admin& a) { return a.Add({"12", "Ann", "Lee", "1"}); }), 0) << err_.str();
  ASSERT_EQ(DoWithReason("training", [](Admin& a) { return a.Demo(true); }), 0) << err_.str();
  // Copied, not bound by reference: the vector AdminEvents returns is gone at the end of the
  // statement.
  const Json demo = AdminEvents().back();
  EXPECT_EQ(demo["event"], "demo");
  EXPECT_EQ(demo["reason"], "training");
  const auto baseline = JournalDir(dir_) / demo["baseline"].get<std::string>();
  EXPECT_EQ(ReadBytes(baseline), EmployeeBytes());
  EXPECT_EQ(demo["records"], EmployeeBytes().size() / kRecordSize);
  // The sample pairs are the new beginning, not pairs written outside the journal.
  ASSERT_EQ(Do([](Admin& a) { return a.Verify(); }), 0) << out_.str() << err_.str();
  // A second demo in the same second keeps the first copy.
  const auto first_copy = ReadBytes(baseline);
  ASSERT_EQ(Do([](Admin& a) { return a.Demo(true); }), 0) << err_.str();
  // The clock has not moved between the two demos, so the second copy needs another name or it
  // would overwrite the first.
  EXPECT_NE(AdminEvents().back()["baseline"], demo["baseline"]);
  EXPECT_EQ(ReadBytes(baseline), first_copy);
  // A copy changed afterwards is named.
  auto changed = first_copy;
  // Flips one bit and leaves the size alone, so only a look at the contents can tell. The copy
  // belongs to the first demo, which shows that verify also checks copies a later demo has
  // superseded.
  changed[0] ^= 1;
  WriteBytes(baseline, changed);
  EXPECT_EQ(Do([](Admin& a) { return a.Verify(); }), 1);
  EXPECT_THAT(out_.str(), HasSubstr(baseline.string() + ": not the copy"));
  // Put back so that the verify at the end does not fail on this copy.
  WriteBytes(baseline, first_copy);

  PlantTail();
  ASSERT_EQ(DoWithReason("power cut", [](Admin& a) { return a.Repair(); }), 0) << err_.str();
  const Json repair = AdminEvents().back();
  EXPECT_EQ(repair["event"], "repair");
  EXPECT_EQ(repair["tail_bytes"], 6);
  EXPECT_EQ(repair["offset"], kRecordSize);
  // The name is built from the fixture's time, 2026-03-10 12:00:00.
  EXPECT_EQ(repair["side"], "employee.dat.tail-20260310-120000");
  EXPECT_EQ(repair["reason"], "power cut");
  ASSERT_EQ(Do([](Admin& a) { return a.History({}); }), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr("sample records replace employee.dat; reason: training"));
  EXPECT_THAT(out_.str(), HasSubstr("6 bytes at offset " + std::to_string(kRecordSize) +
                                    " cut off, kept in employee.dat.tail-20260310-120000"));
  // The file planted by hand is no longer the demo's, so verify names it; the repair itself
  // adds no difference of its own.
  EXPECT_EQ(Do([](Admin& a) { return a.Verify(); }), 1);
  EXPECT_THAT(out_.str(), Not(HasSubstr("repair")));
}

TEST_F(AdminJournalTest, RepairOfAFileTheJournalAgreesWithLeavesItAgreeing) {
  Plant({Employee("1", "A", "B", {1})});
  WriteBytes(TcinitPath(), Bytes(kZoneRecordSize, 0));
  ASSERT_EQ(Do([](Admin& a) { return a.JournalStart(); }), 0) << err_.str();
  // Writes the same employee that was planted before the start, so once the six bytes are cut off
  // the file equals the baseline again and verify finds no difference.
  PlantTail();
  ASSERT_EQ(Do([](Admin& a) { return a.Repair(); }), 0) << err_.str();
  EXPECT_EQ(AdminEvents().back()["event"], "repair");
  EXPECT_EQ(Do([](Admin& a) { return a.Verify(); }), 0) << out_.str() << err_.str();
}

TEST_F(AdminJournalTest, JournalThatCannotBeWrittenStopsDemoAndRepair) {
  Init();
  PlantTail();
  // Includes the partial record, so both commands have something to change: demo the whole file,
  // repair its last six bytes.
  const auto before = EmployeeBytes();
  std::filesystem::remove(AdminFile());
  std::filesystem::create_directory(AdminFile());  // not a file: it cannot be opened to append
  struct Case {
    const char* name;
    std::function<int(Admin&)> command;
  };
  const Case kCases[] = {{"demo", [](Admin& a) { return a.Demo(true); }},
                         {"repair", [](Admin& a) { return a.Repair(); }}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Do(c.command), 1);
    EXPECT_THAT(err_.str(), HasSubstr(AdminFile().string()));
    EXPECT_THAT(err_.str(), HasSubstr("nothing was changed"));
    EXPECT_EQ(EmployeeBytes(), before);
  }
  // Repair must not even set the tail aside before its event is written; the fixed clock makes the
  // name it would have used known.
  EXPECT_FALSE(std::filesystem::exists(EmployeePath().string() + ".tail-20260310-120000"));
}

}  // namespace
}  // namespace ferrow::admin
