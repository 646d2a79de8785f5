// The station's PIN step through the fake panel, on real files with the journal on: the right
// PIN punches, a wrong one refuses and writes nothing, three wrong ones lock the number at
// another station too, Cancel and the timeout, --require-pin, and a pins file that cannot be read.
#include "ferrow/station/pin_step.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "ferrow/data/pin_tries.h"
#include "ferrow/data/pins.h"
#include "ferrow/journal/journal.h"
#include "ferrow/station/punch.h"
#include "tests/support/fake_panel.h"
#include "tests/support/record_builder.h"
#include "tests/support/simulated_clock.h"

namespace ferrow {
namespace {

using Events = std::vector<std::string>;

Record Employee(std::string_view number, std::string_view first) {
  return RecordBuilder().Number(number).Name(first, "Test").Zones({3}).Build();
}

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Shows(const Events& events, std::string_view text) {
  return std::find(events.begin(), events.end(), text) != events.end();
}

// One station: its panel, clock and name, on the shared directory.
struct Desk {
  Desk(const std::filesystem::path& dir, const std::string& name, StationOptions options = {})
      : station(panel, clock, panel.waiter(), dir, name, options) {}

  // One OK press with `number` typed and `pin` the answer to a PIN entry (none: a PIN entry
  // is cancelled).
  Events Punch(const std::string& number, std::optional<std::string> pin,
               const ClockReading& when) {
    clock.Set(when);
    panel.ClearEvents();
    panel.TypeNumber(number);
    if (pin) panel.QueuePin(std::move(pin));
    station.PunchTypedNumber();
    return panel.events();
  }

  FakePanel panel;
  SimulatedClock clock;
  Station station;
};

class PinStepTest : public ::testing::Test {
 protected:
  PinStepTest() {
    WriteBytes(dir() / "tcinit.dat", ZoneRecord{});
    std::filesystem::create_directory(JournalDir(dir()));
    WriteEmployeeFile(Employees(), {Employee("E17", "Ann"), Employee("E18", "Bob")});
    WritePins(dir() / kPinFileName, {{"E17", *HashPin("4711")}});
  }
  std::filesystem::path dir() const { return scratch_.path(); }
  std::filesystem::path Employees() const { return dir() / "employee.dat"; }
  std::string Journal(const std::string& station) const {
    return FileText(JournalFile(dir(), station));
  }

  ScratchDir scratch_{"pin-step"};
};

const ClockReading kMorning = MakeReading(2026, 3, 2, 7, 30);

TEST_F(PinStepTest, TheRightPinPunchesAndTheEntryHasTheChoosersTimeout) {
  Desk desk(dir(), "desk");
  const Events events = desk.Punch("e17", "4711", kMorning);
  EXPECT_EQ(events, (Events{"1: Searching...", "number cleared", "1: Ann Test",
                            "2: PIN:", "pin entry", "2: Clocking IN", "2: Clocking IN - Zone #3",
                            "3: Time: 7:50", "pause 1500", "pause 1000"}));
  EXPECT_EQ(desk.panel.pin_timeouts(), std::vector<std::chrono::milliseconds>{
                                           std::chrono::milliseconds(kDefaultChooserTimeout)});
  EXPECT_EQ(RecordInFile(Employees(), 0)[rec::kStatus.offset], 1);
  EXPECT_EQ(Journal("desk").find("4711"), std::string::npos);
}

TEST_F(PinStepTest, AnEmployeeWithoutAPinPunchesAsBefore) {
  Desk desk(dir(), "desk");
  const Events events = desk.Punch("E18", std::nullopt, kMorning);
  EXPECT_FALSE(Shows(events, "pin entry"));
  EXPECT_TRUE(Shows(events, "2: Clocking IN - Zone #3"));
}

TEST_F(PinStepTest, AWrongPinOrACancelWritesNothing) {
  const struct {
    const char* name;
    std::optional<std::string> pin;
    const char* line2;
    bool refused;  // journaled as a refusal, with a pause to read it
  } kCases[] = {
      {"wrong", "4712", "2: Wrong PIN", true},
      {"longer", "47110", "2: Wrong PIN", true},
      {"cancelled or timed out", std::nullopt, "2: Punch cancelled", false},
      {"nothing typed", "", "2: Punch cancelled", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes before = ReadBytes(Employees());
    const std::string station = std::string("desk-") + std::to_string(&c - kCases);
    Desk desk(dir(), station);
    const Events events = desk.Punch("E17", c.pin, kMorning);
    EXPECT_TRUE(Shows(events, c.line2));
    EXPECT_FALSE(Shows(events, "2: Clocking IN"));
    EXPECT_EQ(Shows(events, "pause 2000"), c.refused);
    EXPECT_TRUE(ReadBytes(Employees()) == before);
    const std::string journal = Journal(station);
    EXPECT_EQ(journal.find(R"("event":"refused","number":"E17","record":0,"why":"pin")") !=
                  std::string::npos,
              c.refused)
        << journal;
    EXPECT_EQ(journal.find("\"clock-in\""), std::string::npos);
    if (c.pin && !c.pin->empty()) {
      EXPECT_EQ(journal.find(*c.pin), std::string::npos);
    }
  }
}

TEST_F(PinStepTest, ThreeWrongPinsLockTheNumberAtEveryStationForFiveMinutes) {
  Desk first(dir(), "first");
  Desk second(dir(), "second");
  first.Punch("E17", "0000", MakeReading(2026, 3, 2, 7, 30, 0));
  second.Punch("E17", "0001", MakeReading(2026, 3, 2, 7, 31, 0));
  first.Punch("E17", "0002", MakeReading(2026, 3, 2, 7, 33, 0));

  // Locked at the other station too, even with the right PIN, which is not asked for.
  const Bytes before = ReadBytes(Employees());
  Events events = second.Punch("E17", "4711", MakeReading(2026, 3, 2, 7, 34, 0));
  EXPECT_TRUE(Shows(events, "2: Too many tries: wait"));
  EXPECT_FALSE(Shows(events, "pin entry"));
  EXPECT_TRUE(Shows(events, "pause 2000"));
  EXPECT_TRUE(ReadBytes(Employees()) == before);
  EXPECT_NE(Journal("second").find(R"("why":"pin locked")"), std::string::npos);

  // Another employee is not locked.
  EXPECT_TRUE(Shows(second.Punch("E18", std::nullopt, MakeReading(2026, 3, 2, 7, 34, 10)),
                    "2: Clocking IN - Zone #3"));
  // Still locked at the lockout's last second, free from its end.
  EXPECT_TRUE(Shows(first.Punch("E17", "4711", MakeReading(2026, 3, 2, 7, 37, 59)),
                    "2: Too many tries: wait"));
  events = first.Punch("E17", "4711", MakeReading(2026, 3, 2, 7, 38, 0));
  EXPECT_TRUE(Shows(events, "pin entry"));
  EXPECT_TRUE(Shows(events, "2: Clocking IN - Zone #3"));
  EXPECT_EQ(FileText(dir() / kPinTriesFileName).find("4711"), std::string::npos);
}

// A badge read twice is refused as a repeat before a PIN is asked for: the employee has walked
// on, and the next one's number would be taken for a wrong PIN.
TEST_F(PinStepTest, ABadgeReadTwiceAsksForNoPin) {
  Desk desk(dir(), "desk");
  ASSERT_TRUE(Shows(desk.Punch("E17", "4711", kMorning), "2: Clocking IN - Zone #3"));
  const Events again = desk.Punch("E17", std::nullopt, MakeReading(2026, 3, 2, 7, 30, 40));
  EXPECT_TRUE(Shows(again, "2: Already clocked IN")) << testing::PrintToString(again);
  EXPECT_FALSE(Shows(again, "pin entry"));
}

TEST_F(PinStepTest, RequirePinRefusesAnEmployeeWithoutOne) {
  StationOptions options;
  options.require_pin = true;
  Desk desk(dir(), "desk", options);
  const Bytes before = ReadBytes(Employees());
  const Events events = desk.Punch("E18", std::nullopt, kMorning);
  EXPECT_TRUE(Shows(events, "2: No PIN set: see your supervisor"));
  EXPECT_FALSE(Shows(events, "pin entry"));
  EXPECT_TRUE(ReadBytes(Employees()) == before);
  EXPECT_NE(Journal("desk").find(R"("number":"E18","record":1,"why":"no pin")"), std::string::npos);
  const Events ann = desk.Punch("E17", "4711", kMorning);
  EXPECT_TRUE(Shows(ann, "2: Clocking IN - Zone #3")) << testing::PrintToString(ann);
}

TEST_F(PinStepTest, APinsFileThatCannotBeReadRefusesEveryone) {
  std::ofstream(dir() / kPinFileName, std::ios::binary) << "E17 without a tab\n";
  Desk desk(dir(), "desk");
  const Bytes before = ReadBytes(Employees());
  for (const char* number : {"E17", "E18"}) {
    SCOPED_TRACE(number);
    const Events events = desk.Punch(number, "4711", kMorning);
    EXPECT_TRUE(Shows(events, "1: ERROR loading PINS"));
    EXPECT_TRUE(Shows(events, "pause 2000"));
    EXPECT_FALSE(Shows(events, "pin entry"));
  }
  EXPECT_TRUE(ReadBytes(Employees()) == before);
}

}  // namespace
}  // namespace ferrow
