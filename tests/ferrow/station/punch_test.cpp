// The station's lookup and punches through the fake panel, on real files in a private
// directory. Records are filled with random bytes wherever the station must not look, so that
// every test can check that a punch changed exactly the bytes it means to.
#include "ferrow/station/punch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "ferrow/data/employee_file.h"
#include "ferrow/data/zone_file.h"
#include "ferrow/journal/journal.h"
#include "tests/ferrow/file_size_limit.h"
#include "tests/ferrow/stopped_lock_holder.h"
#include "tests/support/fake_panel.h"
#include "tests/support/record_builder.h"
#include "tests/support/simulated_clock.h"
#include "tests/support/zone_names.h"

namespace ferrow {
namespace {

using Events = std::vector<std::string>;

struct Employee {
  std::string number;
  std::string first;
  std::string last;
  ZoneFlags flag{};
};

// A record of random bytes with the given employee, clocked out, every slot free (pair zones
// 0 or 255 at random, the pairs themselves random).
Record MakeRecord(const Employee& e, unsigned seed) {
  return RecordBuilder::Random(seed)
      .Name(e.first, e.last)
      .Number(e.number)
      .Flags(e.flag)
      .ClockedOut()
      .SlotsFreeAtRandom()
      .Build();
}

class PunchTest : public testing::Test {
 protected:
  void SetUp() override { WriteZoneFile(ZonePath(), kZoneNames, 0xEE); }

  std::filesystem::path EmployeePath() const { return dir_ / "employee.dat"; }
  std::filesystem::path ZonePath() const { return dir_ / "tcinit.dat"; }

  void WriteEmployees(const std::vector<Record>& records) {
    WriteEmployeeFile(EmployeePath(), records);
  }
  Bytes FileBytes() const { return ReadBytes(EmployeePath()); }
  Record RecordOnDisk(std::size_t k) const { return RecordInFile(EmployeePath(), k); }

  // One OK press with `number` typed, at the given moment; the events the employee saw.
  Events Punch(const std::string& number, const ClockReading& when) {
    clock_.Set(when);
    panel_.ClearEvents();
    panel_.TypeNumber(number);
    station_.PunchTypedNumber();
    EXPECT_EQ(panel_.number(), "") << "the number field is emptied by every lookup";
    return panel_.events();
  }

  ScratchDir scratch_{"punch"};
  const std::filesystem::path dir_ = scratch_.path();
  FakePanel panel_;
  SimulatedClock clock_;
  Station station_{panel_, clock_, panel_.waiter(), dir_};
};

const Employee kAnn{"E17", "Ann", "Baker", FlagsFor({3})};

TEST_F(PunchTest, ClockInWithOnePermittedZone) {
  const Record before = MakeRecord(kAnn, 1);
  WriteEmployees({MakeRecord({"E16", "Bob", "Stone", FlagsFor({1})}, 2), before});

  EXPECT_EQ(Punch("E17", MakeReading(2026, 3, 2, 7, 30)),
            (Events{"1: Searching...", "number cleared", "1: Ann Baker", "2: Clocking IN",
                    "2: Clocking IN - Zone #3", "3: Time: 7:50", "pause 1500", "pause 1000"}));

  const Record after = RecordOnDisk(1);
  EXPECT_EQ(ChangedOffsets(before, after), (std::set<std::size_t>{225, 226, 227, 228}));
  EXPECT_EQ(after[225], 1);
  EXPECT_EQ(after[226], 3);
  EXPECT_EQ(after[227], 50);  // hundredths first
  EXPECT_EQ(after[228], 7);
  EXPECT_EQ(station_.ClockedInZone(), 3);
  EXPECT_EQ(station_.FullName(), "Ann Baker");
  EXPECT_EQ(station_.OpenEmployeeFile(), nullptr) << "the employee file is closed after the lookup";
}

// The station remembers where it found Ann; a new file renamed over the old one (a compact)
// holds her elsewhere, and her clock-out lands there, on the record as that file holds it.
TEST_F(PunchTest, ARememberedEmployeeIsPunchedInTheFileAsItIsNow) {
  const Record bob = MakeRecord({"E16", "Bob", "Stone", FlagsFor({1})}, 2);
  WriteEmployees({bob, MakeRecord(kAnn, 1)});
  Punch("E17", MakeReading(2026, 3, 2, 7, 30));
  const Record ann_in = RecordOnDisk(1);
  ASSERT_EQ(ann_in[225], 1);

  WriteBytes(dir_ / "employee.new", EmployeeFileBytes({ann_in, bob}));
  std::filesystem::rename(dir_ / "employee.new", EmployeePath());
  Punch("E17", MakeReading(2026, 3, 2, 16, 30));  // March 2 is day 61

  const Record ann_out = RecordOnDisk(0);
  EXPECT_EQ(ann_out[225], 0) << "clocked out";
  EXPECT_EQ(ann_out[PairZoneOffset(0, 61)], 3);
  EXPECT_EQ(ann_out[PunchPairOffset(0, 61) + rec::kPairOutHour], 16);
  EXPECT_EQ(RecordOnDisk(1), bob);
}

TEST_F(PunchTest, ClockOutFilesThePairInTheFirstFreeSlot) {
  const struct {
    std::vector<std::uint8_t> pair_zones;  // slots 0.. of the day; the rest stay free
    int slot;
  } kCases[] = {
      {{0}, 0},
      {{4, 0}, 1},
      {{255}, 0},
      {{4, 255}, 1},
      {{4, 0, 7}, 1},
      {{4, 9, 1}, 3},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 9},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "expected slot " << c.slot);
    Record before = MakeRecord(kAnn, 3);
    WriteClockIn(before, {3, 7, 50});
    for (std::size_t s = 0; s < c.pair_zones.size(); ++s)
      before[PairZoneOffset(static_cast<int>(s), 61)] = c.pair_zones[s];
    WriteEmployees({before});

    EXPECT_EQ(
        Punch("E17", MakeReading(2026, 3, 2, 16, 30)),  // March 2 is day 61
        (Events{"1: Searching...", "number cleared", "1: Ann Baker", "2: Clocking OUT",
                "3: Time: 16:50", "4: Today 9.00 h \xFA Week 9.00 h", "pause 1500", "pause 1000"}));

    const Record after = RecordOnDisk(0);
    const std::size_t pair = PunchPairOffset(c.slot, 61);
    const std::size_t zone = PairZoneOffset(c.slot, 61);
    EXPECT_EQ(Bytes(after.begin() + pair, after.begin() + pair + 5), (Bytes{4, 7, 50, 16, 50}));
    EXPECT_EQ(after[zone], 3);
    EXPECT_EQ(Bytes(after.begin() + 225, after.begin() + 229), (Bytes{0, 0, 0, 0}));
    std::set<std::size_t> expected{225, 226, 227, 228, zone};
    for (std::size_t i = pair; i < pair + 5; ++i)
      if (before[i] != after[i]) expected.insert(i);
    EXPECT_EQ(ChangedOffsets(before, after), expected);
  }
}

// Without the journal: a clock-out cut short after it filed its pair and before it cleared the
// clock-in leaves the open clock-in equal to the pair's. The next punch finishes that clock-out
// (clears the clock-in, shows its time) in place of filing the shift again; a pair of the day
// before explains it only until its clock-in's time comes round today.
TEST_F(PunchTest, AClockOutCutShortAfterItsPairIsFinishedNotFiledTwice) {
  const struct {
    const char* what;
    int pair_day;
    ClockReading now;
    bool finished;
  } kCases[] = {
      {"filed today", 61, MakeReading(2026, 3, 2, 16, 45), true},  // March 2 is day 61
      {"filed the day before, its clock-in time not yet come", 60, MakeReading(2026, 3, 2, 6, 0),
       true},
      {"filed the day before, now a clock-in of today", 60, MakeReading(2026, 3, 2, 16, 45), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Record before = MakeRecord(kAnn, 3);
    WritePunchPair(before, 0, c.pair_day, {7, 50, 16, 50}, 3);
    WriteClockIn(before, {3, 7, 50});
    WriteEmployees({before});
    const Events shown = Punch("E17", c.now);
    const Record after = RecordOnDisk(0);
    EXPECT_EQ(after[225], 0) << "clocked out";
    EXPECT_EQ(shown[3], "2: Clocking OUT");
    if (c.finished) {
      EXPECT_EQ(shown[4], "3: Time: 16:50") << "the time of the clock-out cut short";
      EXPECT_EQ(ChangedOffsets(before, after), (std::set<std::size_t>{225, 226, 227, 228}));
    } else {
      EXPECT_EQ(after[PairZoneOffset(0, 61)], 3) << "a shift of today filed";
    }
  }
}

TEST_F(PunchTest, InThenOutRoundTrip) {
  WriteEmployees({MakeRecord(kAnn, 4)});
  Punch("E17", MakeReading(2026, 6, 10, 8, 3));  // 8:05
  const Events out = Punch("e17", MakeReading(2026, 6, 10, 13, 45));
  EXPECT_EQ(out[3], "2: Clocking OUT");
  EXPECT_EQ(out[4], "3: Time: 13:75");
  const int day = Calendar::DayOfYear(6, 10);
  const Record after = RecordOnDisk(0);
  const std::size_t pair = PunchPairOffset(0, day);
  EXPECT_EQ(Bytes(after.begin() + pair, after.begin() + pair + 5), (Bytes{4, 8, 5, 13, 75}));
  EXPECT_EQ(after[PairZoneOffset(0, day)], 3);
  EXPECT_EQ(after[225], 0);
}

// Hours and minutes: every minute of an hour shows as itself, whatever hundredths it is stored
// as; without the option the hundredths show as stored.
TEST(TimeTextTest, HundredthsAsStoredOrTheMinuteStamped) {
  for (int minute = 0; minute < 60; ++minute) {
    SCOPED_TRACE(minute);
    const auto hundredths = static_cast<std::uint8_t>(MinutesToHundredths(minute));
    EXPECT_EQ(TimeText(12, hundredths, true),
              "Time: 12:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute));
    EXPECT_EQ(TimeText(12, hundredths, false), "Time: 12:" + std::to_string(hundredths));
  }
  EXPECT_EQ(TimeText(0, 0, true), "Time: 0:00");
  EXPECT_EQ(TimeText(23, 98, true), "Time: 23:59");
}

TEST_F(PunchTest, TimeInMinutesOnClockInOutAndRepeat) {
  WriteEmployees({MakeRecord(kAnn, 7)});
  Station station(panel_, clock_, panel_.waiter(), dir_, {.time_in_minutes = true});
  const auto punch = [&](const ClockReading& when) {
    clock_.Set(when);
    panel_.ClearEvents();
    panel_.TypeNumber("E17");
    station.PunchTypedNumber();
    return panel_.events();
  };
  EXPECT_EQ(punch(MakeReading(2026, 6, 10, 12, 28)).at(5), "3: Time: 12:28");
  EXPECT_EQ(punch(MakeReading(2026, 6, 10, 12, 28)).at(4), "3: Time: 12:28");  // a repeat
  EXPECT_EQ(punch(MakeReading(2026, 6, 10, 16, 5)).at(4), "3: Time: 16:05");
}

// The hours line: the clock-out's work day, and its week from Monday up to that day, from the
// record's pairs (a night shift counts on the day it began; a pair no station writes counts
// for nothing; the days before January 1 are the year before's last).
TEST(EmployeeHoursTextTest, TodayAndTheWeekUpToToday) {
  struct Filed {
    int month, day;
    PunchPair pair;
  };
  const std::vector<Filed> week_of_march_9 = {
      {3, 8, {8, 0, 12, 0}},     // Sunday before: not this week
      {3, 9, {8, 0, 16, 50}},    // Monday: 8.50
      {3, 10, {7, 50, 12, 0}},   // Tuesday: 4.50 ...
      {3, 10, {12, 50, 16, 0}},  // ... and 3.50
      {3, 11, {22, 0, 2, 25}},   // Wednesday night: 4.25
      {3, 13, {8, 0, 9, 0}},     // Friday: after the clock-outs below
  };
  const struct {
    const char* what;
    std::vector<Filed> filed;
    ClockReading clock_out;
    const char* shown;
  } kCases[] = {
      {"Tuesday", week_of_march_9, MakeReading(2026, 3, 10, 16, 0),
       "Today 8.00 h \xFA Week 16.50 h"},
      {"Monday", week_of_march_9, MakeReading(2026, 3, 9, 17, 0), "Today 8.50 h \xFA Week 8.50 h"},
      {"Thursday 02:25, Wednesday's", week_of_march_9, MakeReading(2026, 3, 12, 2, 25),
       "Today 4.25 h \xFA Week 20.75 h"},
      {"Sunday: the whole week", week_of_march_9, MakeReading(2026, 3, 15, 12, 0),
       "Today 0.00 h \xFA Week 21.75 h"},
      {"across the new year",
       {{12, 28, {8, 0, 10, 0}}, {1, 1, {8, 0, 9, 50}}},
       MakeReading(2027, 1, 1, 10, 0),
       "Today 1.50 h \xFA Week 3.50 h"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Record record = MakeRecord(kAnn, 11);
    std::map<int, int> slots;
    for (const Filed& f : c.filed) {
      const int day = Calendar::DayOfYear(f.month, f.day);
      WritePunchPair(record, slots[day]++, day, f.pair, 3);
    }
    EXPECT_EQ(EmployeeHoursText(record, c.clock_out), c.shown);
  }
  // A pair no station writes (an hour of 24) counts for nothing.
  Record odd = MakeRecord(kAnn, 12);
  WritePunchPair(odd, 0, Calendar::DayOfYear(3, 10), {8, 0, 24, 0}, 3);
  EXPECT_EQ(EmployeeHoursText(odd, MakeReading(2026, 3, 10, 16, 0)),
            "Today 0.00 h \xFA Week 0.00 h");
}

TEST_F(PunchTest, NightShiftIsBookedOnTheDayItBegan) {
  const struct {
    int out_day, out_hour;
    int work_day;
  } kCases[] = {
      {2, 2, 60},  // 02:00 on March 2 belongs to March 1
      {2, 6, 61},  // 06:00 on March 2 is March 2's
      {2, 4, 60},
      {2, 5, 61},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "out at " << c.out_hour << ":00 on March " << c.out_day);
    WriteEmployees({MakeRecord(kAnn, 5)});
    Punch("E17", MakeReading(2026, 3, 1, 22, 0));
    Punch("E17", MakeReading(2026, 3, c.out_day, c.out_hour, 0));
    const Record after = RecordOnDisk(0);
    const std::size_t pair = PunchPairOffset(0, c.work_day);
    EXPECT_EQ(Bytes(after.begin() + pair, after.begin() + pair + 5),
              (Bytes{4, 22, 0, static_cast<std::uint8_t>(c.out_hour), 0}));
    EXPECT_EQ(after[PairZoneOffset(0, c.work_day)], 3);
  }
}

TEST_F(PunchTest, ChooserOffersNamedZonesAndStoresTheChoice) {
  ZoneFlags flag = FlagsFor({2, 5});
  flag[6] = 2;  // zone 7: listed by name, not counted as permitted
  const Record before = MakeRecord({"42", "Cy", "Dunn", flag}, 6);
  WriteEmployees({before});
  panel_.QueueChoice(7);

  EXPECT_EQ(Punch("42", MakeReading(2026, 1, 5, 0, 0)),
            (Events{"1: Searching...", "number cleared", "1: Cy Dunn", "2: Clocking IN", "chooser",
                    "2: Clocking IN - Zone #7", "3: Time: 0:0", "pause 1500", "pause 1000"}));

  ASSERT_EQ(panel_.choices().size(), 1u);
  const ZoneChoice& shown = panel_.choices()[0];
  EXPECT_EQ(shown.full_name, "Cy Dunn");
  for (int z = 1; z <= kZoneCount; ++z) {
    SCOPED_TRACE(testing::Message() << "zone " << z);
    const bool named = z == 2 || z == 5 || z == 7;
    EXPECT_EQ(shown.zones[z - 1], named ? kZoneNames[z - 1] : "N/A");
    EXPECT_EQ(shown.selectable[z - 1], named);
  }
  const Record after = RecordOnDisk(0);
  EXPECT_EQ(ChangedOffsets(before, after), (std::set<std::size_t>{225, 226}));  // time 0:0 stays 0
  EXPECT_EQ(after[225], 1);
  EXPECT_EQ(after[226], 7);
}

TEST_F(PunchTest, WhenTheChooserIsShown) {
  const struct {
    ZoneFlags flag;
    bool chooser;
    int zone;  // clocked in to, with the chooser answering 5
  } kCases[] = {
      {FlagsFor({3}), false, 3},
      {[] {
         auto f = FlagsFor({3});
         f[4] = 2;
         return f;
       }(),
       false, 3},                       // only the byte of 1 counts as permitted
      {FlagsFor({3, 5}, 2), true, 5},   // no zone permitted, two listed
      {FlagsFor({1, 5, 10}), true, 5},  // several permitted
      {FlagsFor({5}, 255), true, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "zone " << c.zone);
    WriteEmployees({MakeRecord({"7", "Di", "Ek", c.flag}, 7)});
    if (c.chooser) panel_.QueueChoice(5);
    const Events events = Punch("7", MakeReading(2026, 2, 3, 9, 0));
    EXPECT_EQ(std::count(events.begin(), events.end(), "chooser"), c.chooser ? 1 : 0);
    EXPECT_EQ(RecordOnDisk(0)[226], c.zone);
  }
}

TEST_F(PunchTest, StatusOtherThanZeroClocksOut) {
  for (const std::uint8_t status : {std::uint8_t{2}, std::uint8_t{255}}) {
    SCOPED_TRACE(testing::Message() << "status " << int{status});
    Record before = MakeRecord(kAnn, 8);
    WriteClockIn(before, {4, 9, 25});
    before[225] = status;
    WriteEmployees({before});
    const Events events = Punch("E17", MakeReading(2026, 3, 2, 12, 0));
    EXPECT_EQ(events[3], "2: Clocking OUT");
    const Record after = RecordOnDisk(0);
    const std::size_t pair = PunchPairOffset(0, 61);
    if (PairZoneIsFree(before[PairZoneOffset(0, 61)])) {
      EXPECT_EQ(Bytes(after.begin() + pair, after.begin() + pair + 5), (Bytes{4, 9, 25, 12, 0}));
    }
    EXPECT_EQ(after[PairZoneOffset(0, 61)], 4);
    EXPECT_EQ(after[225], 0);
  }
}

TEST_F(PunchTest, NotFound) {
  const Events kNotFound{"1: Searching...", "number cleared", "1: Name not found. Try again",
                         "2: or see your supervisor.", "pause 2000"};
  WriteEmployees({MakeRecord(kAnn, 9)});
  EXPECT_EQ(Punch("E18", MakeReading(2026, 3, 2, 8, 0)), kNotFound);
  EXPECT_EQ(Punch("", MakeReading(2026, 3, 2, 8, 0)), kNotFound);
  WriteEmployees({});
  EXPECT_EQ(Punch("E17", MakeReading(2026, 3, 2, 8, 0)), kNotFound);
}

TEST_F(PunchTest, MissingOrUnreadableEmployeeFile) {
  const Events kLoadError{"1: Searching...", "number cleared", "1: ERROR Loading DATA!",
                          "pause 2000"};
  EXPECT_EQ(Punch("E17", MakeReading(2026, 3, 2, 8, 0)), kLoadError);  // no file at all

  std::filesystem::create_directory(EmployeePath());  // cannot be opened for writing
  EXPECT_EQ(Punch("E17", MakeReading(2026, 3, 2, 8, 0)), kLoadError);
  std::filesystem::remove(EmployeePath());

  // Not a regular file: refused at once (a FIFO would never end, a device never run dry).
  ASSERT_EQ(mkfifo(EmployeePath().c_str(), 0600), 0);
  EXPECT_EQ(Punch("E17", MakeReading(2026, 3, 2, 8, 0)), kLoadError);
  std::filesystem::remove(EmployeePath());
  std::filesystem::create_symlink("/dev/zero", EmployeePath());
  EXPECT_EQ(Punch("E17", MakeReading(2026, 3, 2, 8, 0)), kLoadError);
}

TEST_F(PunchTest, LookupFindsTheFirstExactMatchInFileOrder) {
  const struct {
    std::string typed;
    int found;  // record index, -1 for not found
  } kCases[] = {
      {"123", 3},   {"12", 1},      {"1", -1}, {"abc12", 4},
      {"ABC12", 4}, {"abc123", -1}, {"", -1},  {"77", 2},  // the first of two records numbered 77
  };
  std::vector<Record> records;
  const char* const kNumbers[] = {"", "12", "77", "123", "ABC12", "77"};
  for (unsigned i = 0; i < std::size(kNumbers); ++i)
    records.push_back(MakeRecord({kNumbers[i], "N", std::to_string(i), FlagsFor({1})}, 20 + i));
  // A last record cut short by the end of the file is never found.
  Record cut = MakeRecord({"999", "N", "cut", FlagsFor({1})}, 30);
  Bytes file = EmployeeFileBytes(records);
  file.insert(file.end(), cut.begin(), cut.begin() + 300);

  for (const auto& c : kCases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    WriteBytes(EmployeePath(), file);
    const Events events = Punch(c.typed, MakeReading(2026, 3, 2, 8, 0));
    ASSERT_GE(events.size(), 3u);
    if (c.found < 0) {
      EXPECT_EQ(events[2], "1: Name not found. Try again");
      EXPECT_EQ(FileBytes(), file);
    } else {
      EXPECT_EQ(events[2], "1: N " + std::to_string(c.found));
      EXPECT_EQ(RecordOnDisk(static_cast<std::size_t>(c.found))[225], 1);
    }
  }
  WriteBytes(EmployeePath(), file);
  EXPECT_EQ(Punch("999", MakeReading(2026, 3, 2, 8, 0))[2], "1: Name not found. Try again");
  EXPECT_EQ(FileBytes(), file);
}

TEST_F(PunchTest, CancelledOrRefusedChoiceWritesNothing) {
  const struct {
    std::optional<int> answer;
  } kCases[] = {{std::nullopt}, {4}, {0}, {11}, {-3}};  // 4 cannot be chosen: its flag is 0
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "answer " << c.answer.value_or(-99));
    WriteEmployees({MakeRecord({"5", "Ed", "Fox", FlagsFor({2, 6})}, 10)});
    const Bytes before = FileBytes();
    panel_.QueueChoice(c.answer);
    EXPECT_EQ(Punch("5", MakeReading(2026, 3, 2, 8, 0)),
              (Events{"1: Searching...", "number cleared", "1: Ed Fox", "2: Clocking IN", "chooser",
                      "2: Clock-in cancelled", "pause 1000"}));
    EXPECT_EQ(FileBytes(), before);
  }
}

TEST_F(PunchTest, NoChoosableZoneRefusesWithoutAChooser) {
  WriteEmployees({MakeRecord({"5", "Ed", "Fox", FlagsFor({})}, 11)});
  const Bytes before = FileBytes();
  EXPECT_EQ(Punch("5", MakeReading(2026, 3, 2, 8, 0)),
            (Events{"1: Searching...", "number cleared", "1: Ed Fox", "2: Clocking IN",
                    "2: No job type permitted", "3: or see your supervisor.", "pause 2000",
                    "pause 1000"}));
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(PunchTest, ClockOutWithTenSlotsUsedIsRefused) {
  Record r = MakeRecord(kAnn, 12);
  WriteClockIn(r, {3, 7, 50});
  for (int s = 0; s < kSlots; ++s) r[PairZoneOffset(s, 61)] = static_cast<std::uint8_t>(s + 1);
  WriteEmployees({r});
  const Bytes before = FileBytes();
  EXPECT_EQ(Punch("E17", MakeReading(2026, 3, 2, 16, 30)),
            (Events{"1: Searching...", "number cleared", "1: Ann Baker", "2: Clocking OUT",
                    "2: No free punch slot today", "3: or see your supervisor.", "pause 2000",
                    "pause 1000"}));
  EXPECT_EQ(FileBytes(), before);
  // The next day has room: the employee is still clocked in and can clock out then.
  EXPECT_EQ(Punch("E17", MakeReading(2026, 3, 3, 16, 30))[3], "2: Clocking OUT");
  EXPECT_EQ(RecordOnDisk(0)[PairZoneOffset(0, 62)], 3);
}

// A clock-in on a work day whose ten slots are used could never be clocked out that day: it is
// refused as such a clock-out is, before any job type is asked for; a day with room takes it.
TEST_F(PunchTest, ClockInWithTenSlotsUsedIsRefused) {
  const struct {
    const char* what;
    Employee employee;
    ClockReading when;  // work day 61 (March 2), the one whose slots are used
  } kCases[] = {
      {"one zone", kAnn, MakeReading(2026, 3, 2, 7, 30)},
      {"a choice", {"E17", "Ann", "Baker", FlagsFor({2, 3})}, MakeReading(2026, 3, 2, 7, 30)},
      {"before 05:00", kAnn, MakeReading(2026, 3, 3, 4, 30)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Record r = MakeRecord(c.employee, 13);
    for (int s = 0; s < kSlots; ++s)
      WritePunchPair(r, s, 61, {5, 0, 6, 0}, static_cast<std::uint8_t>(s + 1));
    WriteEmployees({r});
    const Bytes before = FileBytes();
    if (!OnlyPermittedZone(c.employee.flag)) panel_.QueueChoice(3);
    EXPECT_EQ(Punch("E17", c.when),
              (Events{"1: Searching...", "number cleared", "1: Ann Baker", "2: Clocking IN",
                      "2: No free punch slot today", "3: or see your supervisor.", "pause 2000",
                      "pause 1000"}));
    EXPECT_EQ(FileBytes(), before);
    const Events next_day = Punch("E17", MakeReading(2026, 3, 3, 7, 30));
    EXPECT_NE(std::find(next_day.begin(), next_day.end(), "2: Clocking IN - Zone #3"),
              next_day.end());
    EXPECT_EQ(RecordOnDisk(0)[rec::kStatus.offset], 1);
  }
}

using test_support::FileSizeLimit;

TEST_F(PunchTest, FailedRewriteIsReportedNotShownAsDone) {
  Record out = MakeRecord(kAnn, 14);
  WriteClockIn(out, {3, 7, 50});
  const struct {
    Record record;
    Events events;
  } kCases[] = {
      {MakeRecord(kAnn, 13),
       {"1: Searching...", "number cleared", "1: Ann Baker", "2: Clocking IN",
        "2: Clocking IN - Zone #3", "3: Time: 8:0", "pause 1500", "1: ERROR Saving DATA!",
        "pause 2000", "pause 1000"}},
      {out,
       {"1: Searching...", "number cleared", "1: Ann Baker", "2: Clocking OUT", "3: Time: 8:0",
        "pause 1500", "1: ERROR Saving DATA!", "pause 2000", "pause 1000"}},
  };
  for (const auto& c : kCases) {
    // The employee's record is the second, so writing it crosses the limit.
    WriteEmployees({MakeRecord({"1", "A", "B", FlagsFor({1})}, 15), c.record});
    const Bytes before = FileBytes();
    Events events;
    {
      FileSizeLimit limit(kRecordSize);
      events = Punch("E17", MakeReading(2026, 3, 2, 8, 0));
    }
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(FileBytes(), before);
  }
}

// A panel whose status lines, pauses and chooser first run a hook: what happens at another
// station, or a look at the file, while this station's employee reads the screen.
class HookedPanel : public FakePanel {
 public:
  HookedPanel() {
    waiter().OnSleep([this](std::chrono::milliseconds duration) {
      if (on_pause) on_pause(duration);
    });
  }
  void SetStatus(int line, std::string_view text) override {
    FakePanel::SetStatus(line, text);
    if (on_status) on_status(line, text);
  }
  std::optional<int> ChooseZone(const ZoneChoice& choice) override {
    if (on_choose) on_choose();
    return FakePanel::ChooseZone(choice);
  }
  std::function<void(int, std::string_view)> on_status;
  std::function<void(std::chrono::milliseconds)> on_pause;
  std::function<void()> on_choose;
};

class TwoStationTest : public PunchTest {
 protected:
  // The other station punches `number` at `when`; true when it saved its punch.
  bool OtherStationPunches(const std::string& number, const ClockReading& when) {
    SimulatedClock clock(when);
    FakePanel panel;
    panel.TypeNumber(number);
    Station other(panel, clock, panel.waiter(), dir_);
    other.PunchTypedNumber();
    const Events& e = panel.events();
    return std::find(e.begin(), e.end(), "pause 1500") != e.end() &&
           std::find_if(e.begin(), e.end(), [](const std::string& s) {
             return s == "2: Already punched at another station" || s == "1: ERROR Saving DATA!";
           }) == e.end();
  }
  // Runs `during` once, between this station's lookup and its save: when it shows that it
  // clocks the employee in or out.
  void BeforeTheSave(std::function<void()> during) {
    pending_ = std::move(during);
    hooked_.on_status = [this](int line, std::string_view text) {
      if (line != 2 || (text != "Clocking IN" && text != "Clocking OUT") || !pending_) return;
      std::exchange(pending_, nullptr)();
    };
  }
  Events HookedPunch(const std::string& number, const ClockReading& when) {
    clock_.Set(when);
    hooked_.TypeNumber(number);
    hooked_station_.PunchTypedNumber();
    return hooked_.events();
  }

  std::function<void()> pending_;
  HookedPanel hooked_;
  Station hooked_station_{hooked_, clock_, hooked_.waiter(), dir_};
};

TEST_F(TwoStationTest, PunchByAnotherStationMeanwhileIsNotUndone) {
  const struct {
    bool clocked_in;
    std::string_view action;
  } kCases[] = {{false, "2: Clocking IN"}, {true, "2: Clocking OUT"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.action);
    Record r = MakeRecord(kAnn, 16);
    if (c.clocked_in) WriteClockIn(r, {3, 6, 0});
    WriteEmployees({MakeRecord({"1", "A", "B", FlagsFor({1})}, 17), r});
    hooked_.ClearEvents();
    Bytes after_other;
    BeforeTheSave([&] {
      EXPECT_TRUE(OtherStationPunches("E17", MakeReading(2026, 3, 2, 9, 0)));
      after_other = FileBytes();
    });
    const Events events = HookedPunch("E17", MakeReading(2026, 3, 2, 8, 0));
    ASSERT_GE(events.size(), 7u);
    EXPECT_EQ(events[3], c.action);
    EXPECT_EQ(Events(events.end() - 3, events.end()),
              (Events{"pause 1500", "2: Already punched at another station", "pause 1000"}));
    EXPECT_EQ(FileBytes(), after_other) << "the refused punch wrote nothing";
    EXPECT_NE(after_other, EmployeeFileBytes({MakeRecord({"1", "A", "B", FlagsFor({1})}, 17), r}));
  }
}

// The punch is in the file and in the journal when the station first confirms it (the zone of a
// clock-in, the time of a clock-out), before the pause in which the employee reads it and
// walks away.
TEST_F(TwoStationTest, APunchIsSavedBeforeItIsConfirmed) {
  std::filesystem::create_directory(JournalDir(dir_));
  Record in = MakeRecord(kAnn, 60);
  WriteClockIn(in, {3, 7, 50});
  const struct {
    const char* what;
    Record record;
    std::string_view confirming;
  } kCases[] = {
      {"clock-in", MakeRecord(kAnn, 61), "Clocking IN - Zone #3"},
      {"clock-out", in, "Time: 16:50"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteEmployees({c.record});
    std::filesystem::remove(JournalFile(dir_, HostName()));
    std::optional<Record> confirmed;
    std::string journal_then;
    hooked_.on_status = [&](int, std::string_view text) {
      if (text != c.confirming || confirmed) return;
      confirmed = RecordOnDisk(0);
      journal_then = ReadText(JournalFile(dir_, HostName()));
    };
    const Events events = HookedPunch("E17", MakeReading(2026, 3, 2, 16, 30));
    ASSERT_TRUE(confirmed);
    EXPECT_NE(*confirmed, c.record) << "not saved when confirmed";
    EXPECT_EQ(*confirmed, RecordOnDisk(0));
    EXPECT_NE(journal_then.find(c.what), std::string::npos) << journal_then;
    EXPECT_EQ(ReadText(JournalFile(dir_, HostName())), journal_then);
    EXPECT_EQ(Events(events.end() - 2, events.end()), (Events{"pause 1500", "pause 1000"}));
  }
}

TEST_F(TwoStationTest, ChangesToOtherBytesMeanwhileAreKept) {
  Record r = MakeRecord(kAnn, 18);
  WriteClockIn(r, {3, 6, 0});
  WriteEmployees({r});
  Record edited = r;
  BeforeTheSave([&] {
    // A supervisor renames the employee and files a pair on another day meanwhile.
    EncodeText(edited, rec::kFirst, "Anne");
    edited[PairZoneOffset(0, 100)] = 9;
    edited[PunchPairOffset(0, 100)] = 4;
    WriteEmployees({edited});
  });
  HookedPunch("E17", MakeReading(2026, 3, 2, 14, 0));
  const Record after = RecordOnDisk(0);
  const std::set<std::size_t> changed = ChangedOffsets(edited, after);
  for (std::size_t i : changed) {
    const bool punch_byte = (i >= 225 && i <= 228) || i == PairZoneOffset(0, 61) ||
                            (i >= PunchPairOffset(0, 61) && i < PunchPairOffset(0, 61) + 5);
    EXPECT_TRUE(punch_byte) << "offset " << i;
  }
  EXPECT_EQ(after[PairZoneOffset(0, 61)], 3);
  EXPECT_EQ(DecodeText(after, rec::kFirst), "Anne");
  EXPECT_EQ(after[PairZoneOffset(0, 100)], 9);
}

TEST_F(TwoStationTest, RecordThatNoLongerHoldsTheEmployeeIsNotWritten) {
  const Record first = MakeRecord({"1", "A", "B", FlagsFor({1})}, 19);
  WriteEmployees({first, MakeRecord(kAnn, 20)});
  // The first employee is removed meanwhile: record 1 is now past the end...
  BeforeTheSave([&] { WriteEmployees({MakeRecord(kAnn, 20)}); });
  Events events = HookedPunch("E17", MakeReading(2026, 3, 2, 8, 0));
  EXPECT_EQ(Events(events.end() - 4, events.end()),
            (Events{"pause 1500", "1: ERROR Saving DATA!", "pause 2000", "pause 1000"}));
  EXPECT_EQ(FileBytes(), EmployeeFileBytes({MakeRecord(kAnn, 20)}));

  // ...or holds somebody else.
  WriteEmployees({first, MakeRecord(kAnn, 20)});
  const Bytes replaced = EmployeeFileBytes({first, MakeRecord({"2", "C", "D", FlagsFor({1})}, 21)});
  BeforeTheSave([&] { WriteBytes(EmployeePath(), replaced); });
  hooked_.ClearEvents();
  events = HookedPunch("E17", MakeReading(2026, 3, 2, 8, 0));
  EXPECT_EQ(events.at(events.size() - 3), "1: ERROR Saving DATA!");
  EXPECT_EQ(FileBytes(), replaced);
}

// What ferrow-admin compact does: a new file renamed over the path, while this station's
// lookup still has the old one open.
void ReplaceFile(const std::filesystem::path& path, const Bytes& bytes) {
  const auto fresh = path.string() + ".compact";
  WriteBytes(fresh, bytes);
  std::filesystem::rename(fresh, path);
}

TEST_F(TwoStationTest, APunchAfterTheFileWasReplacedGoesIntoTheNewFile) {
  const Record gone = MakeRecord({"1", "A", "B", FlagsFor({1})}, 28);
  const Record other = MakeRecord({"2", "C", "D", FlagsFor({1})}, 29);
  WriteEmployees({gone, MakeRecord(kAnn, 30), other});
  const Bytes compacted = EmployeeFileBytes({MakeRecord(kAnn, 30), other});
  BeforeTheSave([&] { ReplaceFile(EmployeePath(), compacted); });
  Events events = HookedPunch("E17", MakeReading(2026, 3, 2, 8, 0));
  EXPECT_EQ(Events(events.end() - 2, events.end()), (Events{"pause 1500", "pause 1000"}));
  const Record in = RecordOnDisk(0);
  EXPECT_EQ(in[rec::kStatus.offset], 1);
  EXPECT_EQ(in[rec::kZone.offset], 3);
  EXPECT_EQ(RecordOnDisk(1), other);
  EXPECT_EQ(FileBytes().size(), 2 * kRecordSize);

  // The new file no longer has the employee: nothing is written anywhere.
  const Bytes without = EmployeeFileBytes({other});
  BeforeTheSave([&] { ReplaceFile(EmployeePath(), without); });
  hooked_.ClearEvents();
  events = HookedPunch("E17", MakeReading(2026, 3, 2, 17, 0));
  EXPECT_EQ(events.at(events.size() - 3), "1: ERROR Saving DATA!");
  EXPECT_EQ(FileBytes(), without);
}

TEST_F(TwoStationTest, NoLockIsHeldWhileTheEmployeeReadsTheScreen) {
  WriteEmployees({MakeRecord({"1", "A", "B", FlagsFor({1})}, 22),
                  MakeRecord({"5", "Ed", "Fox", FlagsFor({2, 6})}, 23)});
  int checks = 0;
  auto record_is_free = [&] {
    std::error_code ec;
    auto file = EmployeeFile::Open(EmployeePath(), EmployeeFile::Access::kReadWrite, ec);
    ASSERT_TRUE(file) << ec.message();
    EXPECT_TRUE(file->LockRecord(1, ec, LockWait::kTry)) << ec.message();
    ++checks;
  };
  hooked_.on_pause = [&](std::chrono::milliseconds) { record_is_free(); };
  hooked_.on_choose = record_is_free;
  hooked_.QueueChoice(6);
  HookedPunch("5", MakeReading(2026, 3, 2, 8, 0));  // chooser, 1500, 1000
  HookedPunch("5", MakeReading(2026, 3, 2, 9, 0));  // 1500, 1000
  EXPECT_EQ(checks, 5);
  EXPECT_EQ(RecordOnDisk(1)[225], 0);
  EXPECT_EQ(RecordOnDisk(1)[PairZoneOffset(0, 61)], 6);
}

TEST_F(TwoStationTest, RewriteWaitsForTheRecordLock) {
  WriteEmployees({MakeRecord({"1", "A", "B", FlagsFor({1})}, 26), MakeRecord(kAnn, 27)});
  std::optional<EmployeeFile> admin;
  std::optional<RangeLock> held;
  std::thread release;
  std::atomic<bool> released{false};
  BeforeTheSave([&] {
    // Someone else (a supervisor's edit) holds the record when the station comes to save.
    std::error_code ec;
    admin = EmployeeFile::Open(EmployeePath(), EmployeeFile::Access::kReadWrite, ec);
    ASSERT_TRUE(admin) << ec.message();
    held = admin->LockRecord(1, ec);
    ASSERT_TRUE(held) << ec.message();
    release = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      released = true;
      held.reset();
    });
  });
  const Events events = HookedPunch("E17", MakeReading(2026, 3, 2, 8, 0));
  const bool saved_after_release = released;
  release.join();
  EXPECT_TRUE(saved_after_release);
  EXPECT_EQ(events.back(), "pause 1000");
  EXPECT_EQ(events.at(events.size() - 2), "pause 1500");
  EXPECT_EQ(RecordOnDisk(1)[225], 1);
}

// A badge read twice, or Enter pressed twice, within the guard time: the second punch is
// refused with the time of the first, and nothing is written.
TEST_F(PunchTest, RepeatWithinTheGuardIsRefused) {
  Record filed = MakeRecord(kAnn, 50);  // clocked out, its last shift of March 2 ended 16:50
  filed[PairZoneOffset(0, 61)] = 3;
  std::copy_n(Bytes{4, 7, 50, 16, 50}.begin(), 5, filed.begin() + PunchPairOffset(0, 61));
  filed[PairZoneOffset(1, 61)] = 3;
  std::copy_n(Bytes{4, 12, 0, 12, 50}.begin(), 5, filed.begin() + PunchPairOffset(1, 61));
  Record in = MakeRecord(kAnn, 51);
  WriteClockIn(in, {3, 8, 0});
  // 8:01 is stored as hundredths 1 and 8:02 as 3: a badge read twice across that minute's end
  // is a second apart, though the stored values lie two hundredths apart.
  Record in_at_801 = MakeRecord(kAnn, 51);
  WriteClockIn(in_at_801, {3, 8, 1});
  const struct {
    const char* what;
    Record record;
    int hour, minute;  // of the second punch, March 2
    const char* refusal;
    const char* earlier;
  } kCases[] = {
      {"in, same minute", in, 8, 0, "2: Already clocked IN", "3: Time: 8:0"},
      {"in, one hundredth later", in, 8, 1, "2: Already clocked IN", "3: Time: 8:0"},
      {"in, the next minute two hundredths on", in_at_801, 8, 2, "2: Already clocked IN",
       "3: Time: 8:1"},
      {"out, same minute", filed, 16, 30, "2: Already clocked OUT", "3: Time: 16:50"},
      {"out, one hundredth later", filed, 16, 31, "2: Already clocked OUT", "3: Time: 16:50"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteEmployees({c.record});
    const Bytes before = FileBytes();
    EXPECT_EQ(Punch("E17", MakeReading(2026, 3, 2, c.hour, c.minute)),
              (Events{"1: Searching...", "number cleared", "1: Ann Baker", c.refusal, c.earlier,
                      "pause 2000", "pause 1000"}));
    EXPECT_EQ(FileBytes(), before);
  }
}

TEST_F(PunchTest, RepeatJustOutsideTheGuardOrWithTheGuardOffIsPunched) {
  const struct {
    const char* what;
    std::chrono::seconds guard;
    int minute;  // of the second punch, after a clock-in at 8:00
    int stored;  // its hundredths
  } kCases[] = {
      {"two minutes later", kDefaultRepeatGuard, 2, 3},  // 3 hundredths: 108 s
      {"guard off, same minute", std::chrono::seconds(0), 0, 0},
      {"guard of 100 s, three minutes later", std::chrono::seconds(100), 3, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteEmployees({MakeRecord(kAnn, 52)});
    FakePanel panel;
    Station station(panel, clock_, panel.waiter(), dir_, {.repeat_guard = c.guard});
    for (int minute : {0, c.minute}) {
      clock_.Set(MakeReading(2026, 3, 2, 8, minute));
      panel.TypeNumber("E17");
      station.PunchTypedNumber();
    }
    const Record after = RecordOnDisk(0);
    EXPECT_EQ(after[225], 0) << "clocked in and out again";
    EXPECT_EQ(
        Bytes(after.begin() + PunchPairOffset(0, 61), after.begin() + PunchPairOffset(0, 61) + 5),
        (Bytes{4, 8, 0, 8, static_cast<std::uint8_t>(c.stored)}));
  }
  // A guard of 120 s still refuses the punch two minutes later (at least 60 s after it).
  WriteEmployees({MakeRecord(kAnn, 53)});
  FakePanel panel;
  Station station(panel, clock_, panel.waiter(), dir_, {.repeat_guard = std::chrono::seconds(120)});
  for (int minute : {0, 2}) {
    clock_.Set(MakeReading(2026, 3, 2, 8, minute));
    panel.TypeNumber("E17");
    station.PunchTypedNumber();
  }
  EXPECT_EQ(panel.status(2), "Already clocked IN");
  EXPECT_EQ(RecordOnDisk(0)[225], 1);
}

TEST(RepeatGuard, PreviousPunchIsTheOpenClockInOrTheDaysLatestClockOut) {
  Record r{};
  EXPECT_EQ(PreviousPunch(r, 61), std::nullopt);
  // Three shifts of day 61: out at 12:50, at 22:0 and, after midnight, at 1:25; slot 1's
  // pair zone of 0 marks it free, whatever its pair says.
  const struct {
    int slot;
    Bytes pair;
    std::uint8_t zone;
  } kPairs[] = {{0, {4, 22, 0, 1, 25}, 3},
                {1, {4, 23, 0, 23, 90}, 0},
                {2, {4, 7, 0, 12, 50}, 255},
                {3, {4, 13, 0, 22, 0}, 2},
                {4, {4, 6, 0, 12, 50}, 1}};
  for (const auto& p : kPairs) {
    std::copy(p.pair.begin(), p.pair.end(), r.begin() + PunchPairOffset(p.slot, 61));
    r[PairZoneOffset(p.slot, 61)] = p.zone;
  }
  EXPECT_EQ(PreviousPunch(r, 61), 125);
  EXPECT_EQ(PreviousPunch(r, 62), std::nullopt) << "another day's shifts do not count";
  WriteClockIn(r, {3, 9, 5});
  EXPECT_EQ(PreviousPunch(r, 61), 905);
}

// Stored times come from whole minutes: two punches in minutes m and m + n may lie as little as
// n - 1 minutes apart, and are a repeat when that is less than the guard.
TEST(RepeatGuard, ShortestTimeTheStoredMinutesAllow) {
  using std::chrono::seconds;
  const struct {
    int previous, now;  // clock values: 801 is 8:01, 803 is 8:02, 805 is 8:03
    seconds guard;
    bool within;
  } kCases[] = {
      {800, 800, seconds(60), true},   {800, 801, seconds(60), true},
      {801, 803, seconds(60), true},  // a second apart at most, two hundredths on
      {800, 803, seconds(60), false},  {800, 803, seconds(61), true},
      {800, 805, seconds(120), false}, {800, 801, seconds(1), true},
      {800, 799, seconds(60), false},  // the clock went back: no repeat
      {2398, 0, seconds(60), true},    {2396, 0, seconds(60), false},  // across midnight
      {802, 806, seconds(61), true},  // a value no minute gives (an edit): the latest minute
      {800, 800, seconds(0), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.now);
    EXPECT_EQ(WithinRepeatGuard(c.previous, c.now, c.guard), c.within);
  }
}

// The chooser is told how long to wait; when it gives up, the clock-in is cancelled.
TEST_F(PunchTest, ChooserTimeoutCancelsTheClockIn) {
  WriteEmployees({MakeRecord({"5", "Ed", "Fox", FlagsFor({2, 6})}, 54)});
  const Bytes before = FileBytes();
  for (auto timeout : {std::chrono::milliseconds(kDefaultChooserTimeout),
                       std::chrono::milliseconds(0), std::chrono::milliseconds(1500)}) {
    FakePanel panel;
    Station station(panel, clock_, panel.waiter(), dir_, {.chooser_timeout = timeout});
    panel.TypeNumber("5");
    station.PunchTypedNumber();  // no answer queued: the chooser times out
    ASSERT_EQ(panel.choices().size(), 1u);
    EXPECT_EQ(panel.choices()[0].timeout, timeout);
    EXPECT_EQ(panel.status(2), "Clock-in cancelled");
    EXPECT_EQ(FileBytes(), before);
  }
}

// A process that holds the record's lock and is stopped: the save gives up after the lock
// wait, says so, and writes nothing.
TEST_F(PunchTest, LockHeldByAStoppedProcessFailsTheSave) {
  Record in = MakeRecord(kAnn, 55);
  WriteClockIn(in, {3, 7, 50});
  for (const Record& record : {MakeRecord(kAnn, 56), in}) {
    WriteEmployees({MakeRecord({"1", "A", "B", FlagsFor({1})}, 57), record});
    const Bytes before = FileBytes();
    const StoppedLockHolder holder(EmployeePath(), static_cast<off_t>(kRecordSize),
                                   static_cast<off_t>(kRecordSize));
    ASSERT_TRUE(holder.stopped());

    FakePanel panel;
    Station station(panel, clock_, panel.waiter(), dir_,
                    {.lock_wait = std::chrono::milliseconds(100)});
    clock_.Set(MakeReading(2026, 3, 2, 16, 30));
    panel.TypeNumber("E17");
    station.PunchTypedNumber();

    const Events& e = panel.events();
    ASSERT_GE(e.size(), 4u);
    EXPECT_EQ(Events(e.end() - 4, e.end()),
              (Events{"pause 1500", "1: ERROR Saving DATA!", "pause 2000", "pause 1000"}));
    EXPECT_EQ(FileBytes(), before);
  }
}

// A save cut short after every byte it writes: the shift is never lost, and only a save that
// wrote everything is shown as done.
class TornSaveTest : public TwoStationTest {
 protected:
  // One punch of `before` whose save the disk takes only `budget` bytes of.
  Events CutShort(const Record& before, std::uint64_t budget, const ClockReading& when) {
    WriteEmployees({before});
    hooked_.ClearEvents();
    BeforeTheSave([this, budget] { hooked_station_.OpenEmployeeFile()->FailWritesAfter(budget); });
    return HookedPunch("E17", when);
  }
};

TEST_F(TornSaveTest, ClockInCutShortAtEveryByteLeavesTheEmployeeOut) {
  const Record before = MakeRecord(kAnn, 40);
  for (std::uint64_t budget = 0; budget <= 4; ++budget) {
    SCOPED_TRACE(testing::Message() << budget << " bytes written");
    const Events events = CutShort(before, budget, MakeReading(2026, 3, 2, 7, 30));
    const Record after = RecordOnDisk(0);
    for (std::size_t i : ChangedOffsets(before, after)) EXPECT_TRUE(i >= 225 && i <= 228) << i;
    const bool saved = budget == 4;
    EXPECT_EQ(after[225], saved ? 1 : 0) << "the status byte is written last";
    if (saved) {
      EXPECT_EQ(Bytes(after.begin() + 225, after.begin() + 229), (Bytes{1, 3, 50, 7}));
    }
    EXPECT_EQ(std::count(events.begin(), events.end(), "1: ERROR Saving DATA!"), saved ? 0 : 1);
  }
}

TEST_F(TornSaveTest, ClockOutCutShortAtEveryByteLosesNoShift) {
  Record before = MakeRecord(kAnn, 41);
  WriteClockIn(before, {3, 7, 50});
  const std::size_t pair = PunchPairOffset(0, 61);
  const std::size_t zone = PairZoneOffset(0, 61);
  const Bytes open_clockin{1, 3, 50, 7};
  for (std::uint64_t budget = 0; budget <= 10; ++budget) {
    SCOPED_TRACE(testing::Message() << budget << " bytes written");
    const Events events = CutShort(before, budget, MakeReading(2026, 3, 2, 16, 30));
    const Record after = RecordOnDisk(0);
    for (std::size_t i : ChangedOffsets(before, after))
      EXPECT_TRUE((i >= 225 && i <= 228) || i == zone || (i >= pair && i < pair + 5)) << i;
    const bool filed = after[zone] == 3 && Bytes(after.begin() + pair, after.begin() + pair + 5) ==
                                               Bytes{4, 7, 50, 16, 50};
    const bool still_in = Bytes(after.begin() + 225, after.begin() + 229) == open_clockin;
    EXPECT_TRUE(filed || still_in) << "the shift is lost";
    if (!filed) {
      EXPECT_TRUE(PairZoneIsFree(after[zone])) << "a half-written pair is not filed";
    }
    if (!still_in) {
      EXPECT_EQ(after[225], 0);
    }
    EXPECT_EQ(filed, budget >= 6);
    EXPECT_EQ(still_in, budget < 7);
    EXPECT_EQ(std::count(events.begin(), events.end(), "1: ERROR Saving DATA!"),
              budget == 10 ? 0 : 1);
  }
}

TEST_F(PunchTest, ClockOutCutByTheFileSizeLimitKeepsTheOpenClockIn) {
  // The kernel cuts the save off at the pair's zone byte: the pair is written, the slot stays
  // free and the employee clocked in, so the next punch clocks out again.
  Record out = MakeRecord(kAnn, 42);
  WriteClockIn(out, {3, 7, 50});
  const Record first = MakeRecord({"1", "A", "B", FlagsFor({1})}, 43);
  WriteEmployees({first, out});
  Events events;
  {
    FileSizeLimit limit(kRecordSize + PairZoneOffset(0, 61));
    events = Punch("E17", MakeReading(2026, 3, 2, 16, 30));
  }
  EXPECT_EQ(events.at(events.size() - 3), "1: ERROR Saving DATA!");
  const Record after = RecordOnDisk(1);
  EXPECT_TRUE(PairZoneIsFree(after[PairZoneOffset(0, 61)]));
  EXPECT_EQ(Bytes(after.begin() + 225, after.begin() + 229), (Bytes{1, 3, 50, 7}));
  EXPECT_EQ(Punch("E17", MakeReading(2026, 3, 2, 16, 45)).at(3), "2: Clocking OUT");
  EXPECT_EQ(RecordOnDisk(1)[PairZoneOffset(0, 61)], 3);
  EXPECT_EQ(RecordOnDisk(1)[225], 0);
}

// A clock that moves on after every reading: the first reading, then the next, and the last
// one for good.
class MovingClock : public Clock {
 public:
  explicit MovingClock(std::vector<ClockReading> readings) : readings_(std::move(readings)) {}
  ClockReading Now() const override {
    const std::size_t i = std::min(reads_++, readings_.size() - 1);
    return readings_[i];
  }
  std::size_t reads() const { return reads_; }

 private:
  std::vector<ClockReading> readings_;
  mutable std::size_t reads_ = 0;
};

TEST_F(PunchTest, ClockOutTakesTimeAndWorkDayFromOneReading) {
  const struct {
    std::vector<ClockReading> readings;
    std::string time;
    int work_day;
  } kCases[] = {
      // Just before 05:00: the night shift still belongs to January 1.
      {{MakeReading(2026, 1, 2, 4, 59, 59, 99), MakeReading(2026, 1, 2, 5, 0)}, "4:98", 1},
      // Just before midnight on March 2, the date read before it and the time after it.
      {{MakeReading(2026, 3, 2, 23, 59, 59, 99), MakeReading(2026, 3, 2, 23, 59, 59, 99),
        MakeReading(2026, 3, 3, 0, 0)},
       "23:98",
       61},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.time);
    Record in = MakeRecord(kAnn, 44);
    WriteClockIn(in, {3, 20, 0});
    WriteEmployees({in});
    MovingClock clock(c.readings);
    FakePanel panel;
    panel.TypeNumber("E17");
    Station station(panel, clock, panel.waiter(), dir_);
    station.PunchTypedNumber();
    EXPECT_EQ(panel.events().at(4), "3: Time: " + c.time);
    EXPECT_EQ(clock.reads(), 1u);
    const Record after = RecordOnDisk(0);
    EXPECT_EQ(after[PairZoneOffset(0, c.work_day)], 3);
    EXPECT_EQ(after[PunchPairOffset(0, c.work_day) + 3], c.readings[0].hour);
  }
}

TEST_F(PunchTest, ZoneFileMissingOrUnreadable) {
  WriteEmployees({MakeRecord({"5", "Ed", "Fox", FlagsFor({2, 6})}, 24)});
  panel_.QueueChoice(2);
  Punch("5", MakeReading(2026, 3, 2, 8, 0));
  Punch("5", MakeReading(2026, 3, 2, 9, 0));

  enum class Kind { kMissing, kDirectory, kFifo, kDevice };
  for (Kind kind : {Kind::kMissing, Kind::kDirectory, Kind::kFifo, Kind::kDevice}) {
    SCOPED_TRACE(static_cast<int>(kind));
    std::filesystem::remove_all(ZonePath());
    if (kind == Kind::kDirectory) std::filesystem::create_directory(ZonePath());
    if (kind == Kind::kFifo) {
      ASSERT_EQ(mkfifo(ZonePath().c_str(), 0600), 0);  // no writer
    }
    if (kind == Kind::kDevice) std::filesystem::create_symlink("/dev/zero", ZonePath());
    panel_.QueueChoice(6);
    const Events events = Punch("5", MakeReading(2026, 3, 3, 8, 0));
    EXPECT_EQ(Events(events.begin(), events.begin() + 6),
              (Events{"1: Searching...", "number cleared", "1: ERROR loading TCINIT", "pause 2000",
                      "1: Ed Fox", "2: Clocking IN"}));
    EXPECT_EQ(events.back(), "pause 1000");
    EXPECT_EQ(RecordOnDisk(0)[226], 6);
    // The names last read are still offered.
    EXPECT_EQ(panel_.choices().back().zones[1], "Shipping");
    EXPECT_EQ(panel_.choices().back().zones[5], "Office");
    Punch("5", MakeReading(2026, 3, 3, 9, 0));
  }
}

TEST_F(PunchTest, ZoneNamesAreEmptyBeforeAnyWasRead) {
  std::filesystem::remove(ZonePath());
  WriteEmployees({MakeRecord({"5", "Ed", "Fox", FlagsFor({2, 6})}, 25)});
  panel_.QueueChoice(2);
  const Events events = Punch("5", MakeReading(2026, 3, 2, 8, 0));
  EXPECT_EQ(events[2], "1: ERROR loading TCINIT");
  ASSERT_EQ(panel_.choices().size(), 1u);
  EXPECT_EQ(panel_.choices()[0].zones[1], "");
  EXPECT_EQ(panel_.choices()[0].zones[0], "N/A");
  EXPECT_EQ(RecordOnDisk(0)[226], 2);
}

TEST_F(PunchTest, BothFilesMissing) {
  std::filesystem::remove(ZonePath());
  EXPECT_EQ(Punch("5", MakeReading(2026, 3, 2, 8, 0)),
            (Events{"1: Searching...", "number cleared", "1: ERROR loading TCINIT", "pause 2000",
                    "1: ERROR Loading DATA!", "pause 2000"}));
}

// Several stations (threads, each opening the file itself, so each with its own open file
// description and its own locks) punch the same employees on one file at once, on BusyPanels
// (fake_panel.h), so that lookups and rewrites of different stations interleave.
enum class Outcome { kIn, kOut, kRefused, kOther };

Outcome Classify(const Events& e) {
  auto has = [&](std::string_view text) { return std::find(e.begin(), e.end(), text) != e.end(); };
  if (has("1: ERROR Saving DATA!") || has("1: ERROR Loading DATA!") ||
      has("2: No free punch slot today"))
    return Outcome::kOther;
  if (has("2: Already punched at another station")) return Outcome::kRefused;
  if (!has("pause 1500")) return Outcome::kOther;
  if (has("2: Clocking OUT")) return Outcome::kOut;
  return std::any_of(e.begin(), e.end(),
                     [](const std::string& s) { return s.starts_with("2: Clocking IN - Zone #"); })
             ? Outcome::kIn
             : Outcome::kOther;
}

struct PunchDone {
  std::size_t employee;
  int day;
  int hour;
  Outcome outcome;
};

// What the stations saw saved of one employee's punches.
struct SeenPunches {
  int punches = 0;
  int refused = 0;
  std::multiset<int> in_hours;              // of the clock-ins saved
  std::multiset<std::pair<int, int>> outs;  // (day, hour) of the clock-outs saved
};

SeenPunches SeenOf(const std::vector<std::vector<PunchDone>>& done, std::size_t employee) {
  SeenPunches seen;
  for (const auto& station : done) {
    for (const PunchDone& p : station) {
      if (p.employee != employee) continue;
      ++seen.punches;
      EXPECT_NE(p.outcome, Outcome::kOther) << "day " << p.day << " hour " << p.hour;
      if (p.outcome == Outcome::kIn) seen.in_hours.insert(p.hour);
      if (p.outcome == Outcome::kOut) seen.outs.insert({p.day, p.hour});
      if (p.outcome == Outcome::kRefused) ++seen.refused;
    }
  }
  return seen;
}

// What a record holds of the run: the slots filed during it, and the offsets a punch may have
// changed (the open clock-in's, and those of the slots filed).
struct FiledPunches {
  std::multiset<int> in_hours;
  std::multiset<std::pair<int, int>> outs;  // (day, hour)
  std::set<std::size_t> allowed{225, 226, 227, 228};
};

FiledPunches FiledDuringRun(const Record& old, const Record& now, std::size_t employee) {
  FiledPunches filed;
  for (int day = 1; day <= kDays; ++day) {
    for (int s = 0; s < kSlots; ++s) {
      const std::size_t zone = PairZoneOffset(s, day);
      if (!PairZoneIsFree(old[zone]) || PairZoneIsFree(now[zone])) continue;
      // A slot filed by a clock-out during the run.
      EXPECT_EQ(now[zone], employee + 1);
      const std::size_t pair = PunchPairOffset(s, day);
      EXPECT_EQ(now[pair], 4);
      filed.in_hours.insert(now[pair + 1]);
      filed.outs.insert({day, now[pair + 3]});
      filed.allowed.insert(zone);
      for (std::size_t i = pair; i < pair + kPunchPairSize; ++i) filed.allowed.insert(i);
    }
  }
  return filed;
}

// One station's run: every employee punched once a round, a round a day, at the station's own
// hour (which tells the stations' punches apart in the pairs).
std::vector<PunchDone> RunStation(const std::filesystem::path& dir,
                                  const std::vector<std::string>& numbers, int station_index,
                                  int rounds, const std::function<void()>& start_together) {
  BusyPanel panel;
  SimulatedClock clock;
  Station station(panel, clock, panel.waiter(), dir, {.repeat_guard = std::chrono::seconds(0)});
  start_together();
  std::vector<PunchDone> done;
  const int hour = 6 + station_index;
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      const std::size_t e = (i + static_cast<std::size_t>(station_index)) % numbers.size();
      // The minute tells the rounds apart: the stations' clocks run apart, and a clock-in of
      // one day at the time of a pair filed on another would look like a clock-out cut short
      // (HalfFiledClockOut) to a station still on that day.
      clock.Set(MakeReading(2026, 1, round + 1, hour, round));
      panel.ClearEvents();
      panel.TypeNumber(numbers[e]);
      station.PunchTypedNumber();
      done.push_back({e, round + 1, hour, Classify(panel.events())});
    }
  }
  return done;
}

TEST_F(PunchTest, StationsPunchingTheSameEmployeesAtOnceLoseNothing) {
  constexpr int kStations = 6;
  constexpr int kRounds = 25;  // one work day each: January 1 to 25
  const std::vector<std::string> kNumbers = {"10", "11", "12"};
  std::vector<Record> before;
  before.push_back(MakeRecord({"90", "By", "Stander", FlagsFor({1})}, 40));
  for (std::size_t e = 0; e < kNumbers.size(); ++e)
    before.push_back(
        MakeRecord({kNumbers[e], "Em", kNumbers[e], FlagsFor({static_cast<int>(e) + 1})},
                   41 + static_cast<unsigned>(e)));
  before.push_back(MakeRecord({"91", "By", "Stander", FlagsFor({1})}, 45));
  WriteEmployees(before);

  std::vector<std::vector<PunchDone>> done(kStations);
  std::atomic<int> ready{0};
  const auto start_together = [&ready] {
    ++ready;
    while (ready < kStations) std::this_thread::yield();
  };
  std::vector<std::thread> stations;
  for (int t = 0; t < kStations; ++t) {
    stations.emplace_back([&, t] {
      done[static_cast<std::size_t>(t)] = RunStation(dir_, kNumbers, t, kRounds, start_together);
    });
  }
  for (auto& s : stations) s.join();

  const Bytes file = FileBytes();
  ASSERT_EQ(file.size(), before.size() * kRecordSize);
  EXPECT_EQ(RecordOnDisk(0), before.front());
  EXPECT_EQ(RecordOnDisk(before.size() - 1), before.back());
  int refused = 0;
  for (std::size_t e = 0; e < kNumbers.size(); ++e) {
    SCOPED_TRACE("employee " + kNumbers[e]);
    const SeenPunches seen = SeenOf(done, e);
    EXPECT_EQ(seen.punches, kStations * kRounds);
    refused += seen.refused;

    const Record& old = before[e + 1];
    const Record now = RecordOnDisk(e + 1);
    FiledPunches filed = FiledDuringRun(old, now, e);
    const bool open = now[225] != 0;
    EXPECT_EQ(seen.in_hours.size(), seen.outs.size() + (open ? 1 : 0));
    if (open) filed.in_hours.insert(now[228]);
    EXPECT_EQ(filed.in_hours, seen.in_hours) << "every clock-in saved is filed or still open";
    EXPECT_EQ(filed.outs, seen.outs) << "every clock-out saved is filed, and no other";
    for (std::size_t i : ChangedOffsets(old, now))
      EXPECT_TRUE(filed.allowed.contains(i)) << "offset " << i;
  }
  RecordProperty("refused", refused);
}

}  // namespace
}  // namespace ferrow
