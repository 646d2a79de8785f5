// The station with its journal on: the event of every punch and refusal, the event written
// before the record, a journal that cannot be written stopping the punch, a record write that
// fails after its event, and stations racing with exactly one event per punch.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ferrow/data/timesheet.h"
#include "ferrow/journal/journal.h"
#include "ferrow/station/punch.h"
#include "tests/ferrow/file_size_limit.h"
#include "tests/ferrow/stopped_lock_holder.h"
#include "tests/installer/dos/temp_tree.h"
#include "tests/support/fake_panel.h"
#include "tests/support/record_builder.h"
#include "tests/support/simulated_clock.h"

namespace ferrow {
namespace {

using Json = nlohmann::json;

// A clocked-out record of zeros with the given number, name and permitted zones.
Record Employee(std::string_view number, std::string_view first, std::initializer_list<int> zones) {
  return RecordBuilder().Number(number).Name(first, "Test").Zones(zones).Build();
}

std::vector<Json> Events(const std::filesystem::path& file) {
  std::vector<Json> events;
  JournalReader reader(file);
  for (JournalLine line; reader.Next(line);) events.push_back(line.event);
  EXPECT_TRUE(reader.Faults().empty());
  return events;
}

// A panel that runs a hook once between the lookup and the save: when line 2 shows that the
// station clocks the employee in or out.
class HookedPanel : public FakePanel {
 public:
  void SetStatus(int line, std::string_view text) override {
    FakePanel::SetStatus(line, text);
    if (line == 2 && (text == "Clocking IN" || text == "Clocking OUT") && before_the_save)
      std::exchange(before_the_save, nullptr)();
  }
  std::function<void()> before_the_save;
};

class StationJournalTest : public ::testing::Test {
 protected:
  StationJournalTest() {
    WriteBytes(dir() / "tcinit.dat", ZoneRecord{});
    std::filesystem::create_directory(JournalDir(dir()));
  }
  std::filesystem::path dir() const { return scratch_.path(); }
  std::filesystem::path Employees() const { return dir() / "employee.dat"; }
  std::filesystem::path Journal() const { return JournalFile(dir(), "desk"); }

  void Write(const std::vector<Record>& records) { WriteEmployeeFile(Employees(), records); }
  std::vector<std::string> Punch(const std::string& number, const ClockReading& when) {
    clock_.Set(when);
    panel_.ClearEvents();
    panel_.TypeNumber(number);
    station_.PunchTypedNumber();
    return panel_.events();
  }
  static bool Shows(const std::vector<std::string>& events, std::string_view text) {
    return std::find(events.begin(), events.end(), text) != events.end();
  }

  ScratchDir scratch_{"punch-journal"};
  HookedPanel panel_;
  SimulatedClock clock_;
  Station station_{panel_, clock_, panel_.waiter(), dir(), "desk"};
};

TEST_F(StationJournalTest, ClockInAndClockOutAcrossTheNewYearEachHaveTheirEvent) {
  Write({Employee("7", "Bob", {1}), Employee("E17", "Ann", {3})});
  ClockReading in = MakeReading(2026, 12, 31, 22, 0);
  in.utc_offset_seconds = 3600;
  Punch("E17", in);
  Punch("e17", MakeReading(2027, 1, 1, 2, 30));  // typed in lower case: stored form is kept

  const std::vector<Json> events = Events(Journal());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].dump(), Json::parse(R"({"seq":1,"at":"2026-12-31T22:00:00+01:00","by":"desk",
                "event":"clock-in","number":"E17","record":1,"zone":3,
                "in":{"hour":22,"hundredths":0},"hash":)" +
                                          events[0]["hash"].dump() + "}")
                                  .dump());
  const Json& out = events[1];
  EXPECT_EQ(out["event"], "clock-out");
  EXPECT_EQ(out["at"], "2027-01-01T02:30:00+00:00");
  EXPECT_EQ(out["number"], "E17");
  EXPECT_EQ(out["day"], 365) << "before 05:00: the work day the shift began";
  EXPECT_EQ(out["slot"], 0);
  EXPECT_EQ(out["in"], Json::parse(R"({"hour":22,"hundredths":0})"));
  EXPECT_EQ(out["out"], Json::parse(R"({"hour":2,"hundredths":50})"));
  EXPECT_EQ(out["zone"], 3);
}

TEST_F(StationJournalTest, EachRefusalHasItsEventAndWritesNothing) {
  Record full = Employee("E17", "Ann", {3});
  WriteClockIn(full, {.zone = 3, .hour = 7});
  for (int s = 0; s < kSlots; ++s) full[PairZoneOffset(s, 61)] = 1;
  Record in = Employee("E17", "Ann", {3});
  WriteClockIn(in, {.zone = 3});
  Record just_in = in;  // at 16:30, the moment of the punch: a badge read twice
  WriteClockIn(just_in, {.zone = 3, .hour = 16, .hundredths = 50});
  struct Case {
    const char* why;
    Record record;
    std::function<void()> meanwhile;  // at another station, during this punch
  };
  const Case kCases[] = {
      {"no job type", Employee("E17", "Ann", {}), nullptr},
      {"no free slot", full, nullptr},
      {"repeat", just_in, nullptr},
      {"punched at another station", in,
       [this] {
         FakePanel panel;
         panel.TypeNumber("E17");
         Station other(panel, clock_, panel.waiter(), dir(), "yard");
         other.PunchTypedNumber();
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(Journal());
    Write({c.record});
    const std::string before = ReadText(Employees());
    panel_.before_the_save = c.meanwhile;
    Punch("E17", MakeReading(2026, 3, 2, 16, 30));
    if (!c.meanwhile) {
      EXPECT_EQ(ReadText(Employees()), before);
    }
    const std::vector<Json> events = Events(Journal());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event"], "refused");
    EXPECT_EQ(events[0]["why"], c.why);
    EXPECT_EQ(events[0]["number"], "E17");
    EXPECT_EQ(events[0]["record"], 0);
  }
}

TEST_F(StationJournalTest, CancelledChoiceChangesNothingAndLeavesNoEvent) {
  Write({Employee("E17", "Ann", {2, 3})});
  panel_.QueueChoice(std::nullopt);
  Punch("E17", MakeReading(2026, 3, 2, 8, 0));
  EXPECT_EQ(ReadText(Journal()), "");
}

TEST_F(StationJournalTest, RecordWriteFailingAfterItsEventIsFollowedByFailed) {
  Write({Employee("1", "Bob", {1}), Employee("E17", "Ann", {3})});
  const std::string before = ReadText(Employees());
  std::vector<std::string> shown;
  {
    // Writes past the first record fail; the small journal file stays below the limit.
    const ferrow::test_support::FileSizeLimit limit(kRecordSize);
    shown = Punch("E17", MakeReading(2026, 3, 2, 8, 0));
  }
  EXPECT_TRUE(Shows(shown, "1: ERROR Saving DATA!"));
  EXPECT_EQ(ReadText(Employees()), before);
  const std::vector<Json> events = Events(Journal());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event"], "clock-in");
  EXPECT_EQ(events[1]["event"], "failed");
  EXPECT_EQ(events[1]["of"], 1);
  EXPECT_EQ(events[1]["record"], 1);
}

// Another station was killed after its clock-out's event and before the record's write: the
// employee's next punch there or here first files that clock-out (the event is the change), so
// the shift is filed once and the new punch is a clock-in.
TEST_F(StationJournalTest, AClockOutJournaledButNotWrittenIsFiledByTheNextPunch) {
  Record in = Employee("E17", "Ann", {3});
  WriteClockIn(in, {.zone = 3, .hour = 8, .hundredths = 0});
  Write({Employee("1", "Bob", {1}), in});
  const ClockReading killed_at = MakeReading(2026, 3, 2, 16, 30);  // work day 61
  JournalWriter killed(dir(), "gate", "gate");
  ASSERT_EQ(
      killed.Append(MakeReading(2026, 3, 2, 8, 0), {"E17", 1}, ClockInEvent{3, {8, 0}}).status,
      AppendStatus::kWritten);
  ASSERT_EQ(killed.Append(killed_at, {"E17", 1}, ClockOutEvent{61, 0, {8, 0}, {16, 50}, 3}).status,
            AppendStatus::kWritten);

  const std::vector<std::string> shown = Punch("E17", MakeReading(2026, 3, 3, 7, 45));
  EXPECT_TRUE(Shows(shown, "2: Clocking IN - Zone #3"));
  const Record r = RecordInFile(Employees(), 1);
  const auto filed = admin::UsedPair(r, 0, 61);
  ASSERT_TRUE(filed) << "the killed clock-out is filed";
  EXPECT_EQ(filed->bytes, (std::array<std::uint8_t, kPunchPairSize>{4, 8, 0, 16, 50}));
  EXPECT_FALSE(admin::UsedPair(r, 0, 62)) << "and no second shift from 08:00 to 07:45";
  EXPECT_EQ(ReadClockIn(r), (ClockInFields{3, 7, 75, kStatusClockedIn}));
  const std::vector<Json> events = Events(Journal());
  ASSERT_EQ(events.size(), 1u) << "finishing journals nothing";
  EXPECT_EQ(events[0]["event"], "clock-in");
}

// Another station of the same name (the window and a badge reader on one machine) stopped
// while it held the journal file's lock: the punch gives up after the lock wait, as for a
// locked record, and writes nothing.
TEST_F(StationJournalTest, JournalLockedByAStoppedProcessFailsThePunch) {
  Write({Employee("E17", "Ann", {3})});
  std::ofstream(Journal(), std::ios::app).close();  // the file the holder locks
  const std::string before = ReadText(Employees());
  const StoppedLockHolder holder(Journal(), 0, 0);
  ASSERT_TRUE(holder.stopped());
  FakePanel panel;
  Station station(panel, clock_, panel.waiter(), dir(), "desk",
                  {.lock_wait = std::chrono::milliseconds(100)});
  clock_.Set(MakeReading(2026, 3, 2, 8, 0));
  panel.TypeNumber("E17");
  station.PunchTypedNumber();
  const std::vector<std::string>& shown = panel.events();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(shown.end() - 3, shown.end()),
            (std::vector<std::string>{"1: ERROR Saving DATA!", "pause 2000", "pause 1000"}));
  EXPECT_EQ(ReadText(Employees()), before);
  EXPECT_EQ(ReadText(Journal()), "");
}

// The journal directory is a small tmpfs mount: full, or read-only.
class UnwritableJournalTest : public dos::testing::SmallTmpfsTest {
 protected:
  UnwritableJournalTest() : SmallTmpfsTest("size=16k") {}
  void SetUp() override {
    SmallTmpfsTest::SetUp();
    if (IsSkipped()) return;
    data_ = tree_.Dir("data");
    WriteBytes(data_ / "tcinit.dat", ZoneRecord{});
    WriteEmployeeFile(data_ / "employee.dat", {Employee("E17", "Ann", {3})});
    std::filesystem::create_directory_symlink(mount_, JournalDir(data_));
  }
  std::vector<std::string> Punch() {
    FakePanel panel;
    SimulatedClock clock(MakeReading(2026, 3, 2, 8, 0));
    panel.TypeNumber("E17");
    Station station(panel, clock, panel.waiter(), data_, "desk");
    station.PunchTypedNumber();
    return panel.events();
  }
  std::filesystem::path data_;
};

TEST_F(UnwritableJournalTest, FullJournalStopsThePunch) {
  std::ofstream(std::filesystem::path(mount_) / "filler", std::ios::binary)
      << std::string(64 * 1024, 'x');  // more than fits: the disk is full
  const std::string before = ReadText(data_ / "employee.dat");
  const std::vector<std::string> shown = Punch();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "1: ERROR Saving DATA!"), shown.end());
  EXPECT_EQ(ReadText(data_ / "employee.dat"), before);
  EXPECT_EQ(ReadText(JournalFile(data_, "desk")), "");
}

TEST_F(UnwritableJournalTest, ReadOnlyJournalStopsThePunch) {
  ASSERT_EQ(mount(nullptr, mount_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  const std::string before = ReadText(data_ / "employee.dat");
  const std::vector<std::string> shown = Punch();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "1: ERROR Saving DATA!"), shown.end());
  EXPECT_EQ(ReadText(data_ / "employee.dat"), before);
}

// Stations (threads, each with its own descriptors and locks) punch the same employees at once;
// two of them share one journal file. Every punch a station saw saved has exactly one event,
// and every event of a saved punch is in the record.
// The event a punch was seen saved as ("clock-in", "clock-out" or "refused"), from its panel's
// events; none when it saved nothing.
std::optional<std::string> SavedAs(const std::vector<std::string>& e) {
  auto has = [&](std::string_view s) { return std::find(e.begin(), e.end(), s) != e.end(); };
  EXPECT_FALSE(has("1: ERROR Saving DATA!"));
  if (has("2: Already punched at another station")) return "refused";
  if (has("2: Clocking OUT")) return "clock-out";
  if (has("pause 1500")) return "clock-in";
  return std::nullopt;
}

// The events of the stations' journals: how many of each kind, and the (day, out hour) of
// every clock-out by number.
struct Journaled {
  std::map<std::string, int> events;
  std::map<std::string, std::multiset<std::pair<int, int>>> outs;
};

Journaled JournaledBy(const std::filesystem::path& dir, const std::vector<std::string>& stations) {
  Journaled journaled;
  for (const std::string& name : stations) {
    for (const Json& event : Events(JournalFile(dir, name))) {
      ++journaled.events[event["event"].get<std::string>()];
      if (event["event"] == "clock-out") {
        journaled.outs[event["number"].get<std::string>()].insert(
            {event["day"].get<int>(), event["out"]["hour"].get<int>()});
      }
    }
  }
  return journaled;
}

// The (day, out hour) of every pair filed in a record.
std::multiset<std::pair<int, int>> FiledOuts(const std::uint8_t* r) {
  std::multiset<std::pair<int, int>> filed;
  for (int day = 1; day <= kDays; ++day)
    for (int s = 0; s < kSlots; ++s)
      if (!PairZoneIsFree(r[PairZoneOffset(s, day)]))
        filed.insert({day, r[PunchPairOffset(s, day) + rec::kPairOutHour]});
  return filed;
}

TEST_F(StationJournalTest, StationsRacingLoseNoPunchAndJournalEachOnce) {
  constexpr int kStations = 5, kRounds = 20;
  const std::vector<std::string> kNumbers = {"10", "11", "12"};
  std::vector<Record> records;
  for (std::size_t e = 0; e < kNumbers.size(); ++e)
    records.push_back(Employee(kNumbers[e], "Em", {static_cast<int>(e) + 1}));
  Write(records);
  const std::vector<std::string> kNames = {"s0", "s1", "s2", "s3", "s0"};
  std::vector<std::map<std::string, int>> saved(kStations);  // event name -> punches seen saved
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kStations; ++t) {
    threads.emplace_back([&, t] {
      BusyPanel panel;
      SimulatedClock clock;
      // The stations punch the same employees at the same moments on purpose, a day apart
      // (no clock-out is taken for forgotten here).
      Station station(
          panel, clock, panel.waiter(), dir(), kNames[static_cast<std::size_t>(t)],
          {.repeat_guard = std::chrono::seconds(0), .max_shift = std::chrono::seconds(0)});
      ++ready;
      while (ready < kStations) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < kNumbers.size(); ++i) {
          clock.Set(MakeReading(2026, 1, round + 1, 6 + t, 0));
          panel.ClearEvents();
          panel.TypeNumber(kNumbers[(i + static_cast<std::size_t>(t)) % kNumbers.size()]);
          station.PunchTypedNumber();
          if (const auto event = SavedAs(panel.events())) {
            ++saved[static_cast<std::size_t>(t)][*event];
          }
        }
      }
    });
  }
  for (auto& t : threads) t.join();

  std::map<std::string, int> seen;
  for (const auto& s : saved)
    for (const auto& [event, n] : s) seen[event] += n;
  Journaled journaled = JournaledBy(dir(), {"s0", "s1", "s2", "s3"});
  EXPECT_EQ(journaled.events, seen);
  // Every clock-out journaled is filed in its employee's record, and nothing else is.
  const std::string file = ReadText(Employees());
  for (std::size_t e = 0; e < kNumbers.size(); ++e) {
    SCOPED_TRACE(kNumbers[e]);
    const auto* r = reinterpret_cast<const std::uint8_t*>(file.data()) + e * kRecordSize;
    EXPECT_EQ(FiledOuts(r), journaled.outs[kNumbers[e]]);
  }
}

}  // namespace
}  // namespace ferrow

namespace ferrow {
namespace {

// A forgotten clock-out: an employee clocked in yesterday morning punches this morning.
class ForgottenClockOutTest : public StationJournalTest {
 protected:
  Record Read() const {
    std::error_code ec;
    auto file = EmployeeFile::Open(Employees(), EmployeeFile::Access::kReadOnly, ec);
    Record r{};
    EXPECT_TRUE(file && file->ReadRecord(0, r).status == ReadStatus::kRecord);
    return r;
  }
  // The events of every journal file, in the order of their `at` (then of the files' names).
  std::vector<Json> AllEvents() const {
    std::vector<Json> all;
    std::error_code ec;
    for (const auto& file : JournalFiles(dir(), ec))
      for (Json& e : Events(file)) all.push_back(std::move(e));
    std::stable_sort(all.begin(), all.end(), [](const Json& a, const Json& b) {
      return a["at"].get<std::string>() < b["at"].get<std::string>();
    });
    return all;
  }
  static bool AnyPairFiled(const Record& r) {
    for (int day = 1; day <= 365; ++day)
      for (int s = 0; s < kSlots; ++s)
        if (!PairZoneIsFree(r[PairZoneOffset(s, day)])) return true;
    return false;
  }
  static std::vector<std::string> From(const std::vector<std::string>& shown,
                                       std::string_view first) {
    const auto at = std::find(shown.begin(), shown.end(), first);
    return {at, shown.end()};
  }
};

const ClockReading kMondayMorning = MakeReading(2026, 12, 21, 8, 0);
const ClockReading kTuesdayMorning = MakeReading(2026, 12, 22, 8, 5);

TEST_F(ForgottenClockOutTest, NothingIsFiledAndTheEmployeeIsClockedInNow) {
  struct Case {
    const char* name;
    const char* clocked_in_at;  // the station that clocked the employee in
  };
  const Case kCases[] = {{"this station", "desk"}, {"another station", "gate"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(JournalDir(dir()));
    std::filesystem::create_directory(JournalDir(dir()));
    Write({Employee("E17", "Ann", {3})});
    FakePanel panel;
    SimulatedClock clock(kMondayMorning);
    Station at(panel, clock, panel.waiter(), dir(), c.clocked_in_at);
    panel.TypeNumber("E17");
    at.PunchTypedNumber();
    ASSERT_EQ(Read()[rec::kStatus.offset], 1);

    const std::vector<std::string> shown = Punch("E17", kTuesdayMorning);
    EXPECT_EQ(From(shown, "1: Ann Test"),
              (std::vector<std::string>{"1: Ann Test", "2: No clock-out since 12-21",
                                        "3: Tell your supervisor", "pause 3000",
                                        "3: ", "2: Clocking IN", "2: Clocking IN - Zone #3",
                                        "3: Time: 8:8", "pause 1500", "pause 1000"}));
    const Record r = Read();
    EXPECT_EQ(ReadClockIn(r), (ClockInFields{3, 8, 8, 1})) << "clocked in at 08:05";
    EXPECT_FALSE(AnyPairFiled(r));

    const std::vector<Json> events = AllEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1]["event"], "missed-clock-out");
    EXPECT_EQ(events[1]["by"], "desk");
    EXPECT_EQ(events[1]["number"], "E17");
    EXPECT_EQ(events[1]["clock_in_at"], "2026-12-21T08:00:00+00:00");
    EXPECT_EQ(events[1]["zone"], 3);
    EXPECT_EQ(events[1]["in"], Json::parse(R"({"hour":8,"hundredths":0})"));
    EXPECT_EQ(events[1]["hours_open"], 24.08);
    EXPECT_EQ(events[2]["event"], "clock-in");
    EXPECT_EQ(events[2]["in"], Json::parse(R"({"hour":8,"hundredths":8})"));
  }
}

TEST_F(ForgottenClockOutTest, AShiftWithinTheLongestIsFiledAsBefore) {
  struct Case {
    const char* name;
    ClockReading in, out;
    StationOptions options;
    int day;  // the work day the shift is filed on
  };
  const Case kCases[] = {
      {"night shift 22:00 to 06:00",
       MakeReading(2026, 12, 21, 22, 0),
       MakeReading(2026, 12, 22, 6, 0),
       {},
       356},
      {"--max-shift 0",
       kMondayMorning,
       kTuesdayMorning,
       {.repeat_guard = kDefaultRepeatGuard, .max_shift = std::chrono::seconds(0)},
       356},
      {"--max-shift 30",
       kMondayMorning,
       kTuesdayMorning,
       {.repeat_guard = kDefaultRepeatGuard, .max_shift = std::chrono::hours(30)},
       356},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Write({Employee("E17", "Ann", {3})});
    FakePanel panel;
    SimulatedClock clock(c.in);
    Station station(panel, clock, panel.waiter(), dir(), "desk", c.options);
    panel.TypeNumber("E17");
    station.PunchTypedNumber();
    clock.Set(c.out);
    panel.ClearEvents();
    panel.TypeNumber("E17");
    station.PunchTypedNumber();
    EXPECT_TRUE(Shows(panel.events(), "2: Clocking OUT"));
    const Record r = Read();
    EXPECT_EQ(r[rec::kStatus.offset], 0);
    EXPECT_FALSE(PairZoneIsFree(r[PairZoneOffset(0, c.day)]));
    EXPECT_EQ(r[PunchPairOffset(0, c.day) + rec::kPairInHour], c.in.hour);
  }
}

TEST_F(ForgottenClockOutTest, TheRepeatGuardComparesRealTimes) {
  // A day later at the same time of day is no badge read twice; half a minute later is.
  Write({Employee("E17", "Ann", {3})});
  FakePanel panel;
  SimulatedClock clock(kMondayMorning);
  Station station(panel, clock, panel.waiter(), dir(), "desk",
                  {.repeat_guard = kDefaultRepeatGuard, .max_shift = std::chrono::hours(30)});
  panel.TypeNumber("E17");
  station.PunchTypedNumber();
  clock.Set(MakeReading(2026, 12, 21, 8, 0, 30));
  panel.ClearEvents();
  panel.TypeNumber("E17");
  station.PunchTypedNumber();
  EXPECT_TRUE(Shows(panel.events(), "2: Already clocked IN"));

  clock.Set(MakeReading(2026, 12, 22, 8, 0));
  panel.ClearEvents();
  panel.TypeNumber("E17");
  station.PunchTypedNumber();
  EXPECT_TRUE(Shows(panel.events(), "2: Clocking OUT"));
  EXPECT_FALSE(Shows(panel.events(), "2: Already clocked IN"));
}

TEST_F(ForgottenClockOutTest, BeyondTheWeekSearchedTheDateIsUnknown) {
  // The record holds a clock-in whose event is older than a week, in a journal that began
  // earlier still; or in a journal that began within the week (the clock-in predates it).
  struct Case {
    const char* name;
    ClockReading journal_began;
    bool forgotten;
  };
  const Case kCases[] = {{"journal older than a week", MakeReading(2026, 12, 1, 8, 0), true},
                         {"journal begun this week", MakeReading(2026, 12, 20, 8, 0), false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(JournalDir(dir()));
    std::filesystem::create_directory(JournalDir(dir()));
    Record in = Employee("E17", "Ann", {3});
    WriteClockIn(in, {.zone = 3, .hour = 8});
    Write({in});
    JournalWriter writer(dir(), "gate", "gate");
    ASSERT_EQ(writer.Append(c.journal_began, {}, JournalStartEvent{1, {}, {}}).status,
              AppendStatus::kWritten);
    const std::vector<std::string> shown = Punch("E17", kTuesdayMorning);
    EXPECT_EQ(Shows(shown, "2: No clock-out for 7 days or more"), c.forgotten);
    EXPECT_EQ(Shows(shown, "2: Clocking OUT"), !c.forgotten);
    const std::vector<Json> events = Events(Journal());
    ASSERT_FALSE(events.empty());
    if (c.forgotten) {
      EXPECT_EQ(events[0]["event"], "missed-clock-out");
      EXPECT_TRUE(events[0]["clock_in_at"].is_null());
      EXPECT_TRUE(events[0]["hours_open"].is_null());
    } else {
      EXPECT_EQ(events[0]["event"], "clock-out");
    }
  }
}

TEST_F(ForgottenClockOutTest, ACancelledChooserLeavesTheEmployeeOutAndTheEventKept) {
  Write({Employee("E17", "Ann", {2, 3})});
  panel_.QueueChoice(3);
  Punch("E17", kMondayMorning);
  panel_.QueueChoice(std::nullopt);
  const std::vector<std::string> shown = Punch("E17", kTuesdayMorning);
  EXPECT_TRUE(Shows(shown, "2: Clock-in cancelled"));
  const Record r = Read();
  EXPECT_EQ(ReadClockIn(r), (ClockInFields{0, 0, 0, 0}));
  EXPECT_FALSE(AnyPairFiled(r));
  const std::vector<Json> events = Events(Journal());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["event"], "missed-clock-out");

  // The next punch clocks the employee in as usual.
  panel_.QueueChoice(2);
  Punch("E17", MakeReading(2026, 12, 22, 8, 10));
  EXPECT_EQ(Read()[rec::kZone.offset], 2);
}

// A station killed after its missed clock-out's event, before the forgotten clock-in was
// cleared: the next punch finishes the clear and clocks the employee in, with no second
// missed clock-out and nothing filed.
TEST_F(ForgottenClockOutTest, AMissedClockOutJournaledButNotWrittenIsFinishedByTheNextPunch) {
  Record in = Employee("E17", "Ann", {3});
  WriteClockIn(in, {.zone = 3, .hour = 8});
  Write({in});
  JournalWriter killed(dir(), "gate", "gate");
  ASSERT_EQ(killed.Append(kMondayMorning, {"E17", 0}, ClockInEvent{3, {8, 0}}).status,
            AppendStatus::kWritten);
  ASSERT_EQ(killed
                .Append(kTuesdayMorning, {"E17", 0},
                        MissedClockOutEvent{"2026-12-21T08:00:00+00:00", 3, {8, 0}, 24.08})
                .status,
            AppendStatus::kWritten);

  const std::vector<std::string> shown = Punch("E17", MakeReading(2026, 12, 22, 8, 10));
  EXPECT_FALSE(Shows(shown, "3: Tell your supervisor"));
  EXPECT_TRUE(Shows(shown, "2: Clocking IN - Zone #3"));
  const Record r = Read();
  EXPECT_EQ(ReadClockIn(r), (ClockInFields{3, 8, 16, 1}));
  EXPECT_FALSE(AnyPairFiled(r));
  const std::vector<Json> events = Events(Journal());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], "clock-in");
}

}  // namespace
}  // namespace ferrow
