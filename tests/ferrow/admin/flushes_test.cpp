// What reaches the disk and in which order, seen from the kernel's side of the system calls:
// every write, flush, truncation and rename that a punch and the changing commands make below
// the data directory, recorded (and failed, or cut short) by a seccomp filter, so that an
// unflushed write or a torn order shows even though the page cache hides it from a reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "admin_fixture.h"
#include "ferrow/journal/journal.h"
#include "ferrow/station/punch.h"
#include "tests/support/fake_panel.h"
#include "tests/support/file_calls.h"

namespace ferrow::admin {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing_support::AdminTest;

class FlushesTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    clock_.Set(MakeReading(2026, 3, 2, 7, 0));
    Init();
    for (const AddOptions& a :
         {AddOptions{"12", "Ann", "Lee", "1"}, AddOptions{"7", "Bo", "Ek", "2"}}) {
      ASSERT_EQ(Do([&](Admin& x) { return x.Add(a); }), 0) << err_.str();
    }
  }

  // A punch at the station "front"; what the panel showed.
  std::vector<std::string> Punch(const std::string& number, const ClockReading& when) {
    FakePanel panel;
    const SimulatedClock clock(when);
    panel.TypeNumber(number);
    Station station(panel, clock, panel.waiter(), dir_, "front");
    station.PunchTypedNumber();
    return panel.events();
  }

  // Every file below the data directory, byte for byte.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
      if (e.is_regular_file()) {
        files[std::filesystem::relative(e.path(), dir_).string()] = ReadText(e.path());
      }
    }
    return files;
  }
  void Restore(const std::map<std::string, std::string>& files) const {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
      if (e.is_regular_file() && !files.contains(std::filesystem::relative(e.path(), dir_))) {
        std::filesystem::remove(e.path());
      }
    }
    for (const auto& [name, bytes] : files) WriteText(dir_ / name, bytes);
  }

  std::string Front() const { return "journal/front.jsonl"; }
  std::string AdminJournal() const {
    for (const auto& e : std::filesystem::directory_iterator(JournalDir(dir_))) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("admin-")) return "journal/" + name;
    }
    return "";
  }
};

// Each write below the data directory is flushed before the next write that depends on it, and
// before the change ends: the event before the record, each step of the record before the next
// (a clock-in's fields before its status, a clock-out's pair before the clock-in is cleared, a
// removed number before the dead mark). The recorded steps of each change, in order.
TEST_F(FlushesTest, EachWriteStepIsFlushedBeforeTheNext) {
  const std::string admin = AdminJournal();
  ASSERT_FALSE(admin.empty());
  const auto command = [this](std::function<int(Admin&)> run) {
    return [this, run] { EXPECT_EQ(Do(run), 0) << err_.str(); };
  };
  struct Case {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> steps;
    std::function<void()> before = [] {};  // not recorded
  };
  const std::vector<Case> kCases = {
      {"clock-in at a new station",
       [this] { Punch("12", MakeReading(2026, 3, 2, 8, 0)); },
       {"write " + Front(), "flush " + Front(), "flush journal", "write employee.dat",
        "flush employee.dat", "write employee.dat", "flush employee.dat"}},
      {"clock-out",
       [this] { Punch("12", MakeReading(2026, 3, 2, 16, 0)); },
       {"write " + Front(), "flush " + Front(), "write employee.dat", "flush employee.dat",
        "write employee.dat", "flush employee.dat", "write employee.dat", "flush employee.dat"}},
      {"clear by a supervisor",
       command([](Admin& a) { return a.Clear("7"); }),
       {"write " + admin, "flush " + admin, "write employee.dat", "flush employee.dat"},
       [this] { Punch("7", MakeReading(2026, 3, 2, 9, 0)); }},
      {"clock-out by a supervisor",
       command([](Admin& a) {
         return a.ClockOut({"7", "15:00", "03-02", {}});
       }),
       {"write " + admin, "flush " + admin, "write employee.dat", "flush employee.dat",
        "write employee.dat", "flush employee.dat", "write employee.dat", "flush employee.dat"},
       [this] { Punch("7", MakeReading(2026, 3, 2, 9, 30)); }},
      {"remove",
       command([](Admin& a) { return a.Remove("7", false); }),
       {"write " + admin, "flush " + admin, "write employee.dat", "flush employee.dat",
        "write employee.dat", "flush employee.dat"}},
      {"add",
       command([](Admin& a) {
         return a.Add({"8", "Cy", "Do", "1"});
       }),
       {"write " + admin, "flush " + admin, "write employee.dat", "flush employee.dat"}},
      // The new file is written whole and flushed before it takes the old one's place.
      {"compact",
       command([](Admin& a) { return a.Compact(false); }),
       {"write employee.dat.compact", "write employee.dat.compact", "flush employee.dat.compact",
        "write " + admin, "flush " + admin, "rename employee.dat", "flush ."}},
  };
  clock_.Set(MakeReading(2026, 3, 2, 18, 0));  // the supervisor's commands after the shifts
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    c.before();
    FileCallRecorder recorder(dir_);
    ASSERT_TRUE(recorder.Record(c.run)) << "the kernel refuses the filter";
    EXPECT_EQ(recorder.Steps(), c.steps);
  }
}

// A journal append whose flush fails is cut back off: no event stays that the disk may not hold,
// the record is not changed, and the station says so.
TEST_F(FlushesTest, AJournalAppendWhoseFlushFailsIsCutBackAndThePunchSaysSo) {
  Punch("12", MakeReading(2026, 3, 2, 8, 0));  // the station's journal file exists
  const auto before = Files();
  FileCallRecorder recorder(dir_);
  recorder.FailNth(FileCallKind::kFlush, 0, EIO);
  std::vector<std::string> shown;
  ASSERT_TRUE(recorder.Record([&] { shown = Punch("12", MakeReading(2026, 3, 2, 16, 0)); }));
  ASSERT_FALSE(recorder.Calls().empty());
  EXPECT_EQ(Describe(recorder.Calls()[0]).rfind("write " + Front(), 0), 0u)
      << Describe(recorder.Calls()[0]);
  EXPECT_EQ(recorder.Steps()[1], "flush " + Front() + " (failed)");
  EXPECT_THAT(shown, Contains(HasSubstr("ERROR Saving DATA!")));
  EXPECT_TRUE(Files() == before) << "a file changed";
}

// Whatever byte a remove is cut at (the program killed there), no record is left marked dead
// that a lookup can still find by its number.
TEST_F(FlushesTest, ARemoveCutAtAnyByteLeavesNoDeadRecordHoldingItsNumber) {
  const auto before = Files();
  FileCallRecorder whole(dir_);
  ASSERT_TRUE(whole.Record([this] { Do([](Admin& a) { return a.Remove("7", false); }); }));
  ASSERT_TRUE(IsRemoved(RecordAt(1)));
  std::uint64_t bytes = 0;
  for (const FileCall& c : whole.Calls()) bytes += c.kind == FileCallKind::kWrite ? c.length : 0;

  for (std::uint64_t cut = 0; cut <= bytes; ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(bytes) + " bytes");
    Restore(before);
    FileCallRecorder recorder(dir_);
    recorder.CutAfterBytes(cut);
    ASSERT_TRUE(recorder.Record([this] { Do([](Admin& a) { return a.Remove("7", false); }); }));
    const Record record = RecordAt(1);
    if (record[rec::kDead.offset] == kDeadMark) {
      EXPECT_FALSE(HoldsNumber(record, "7"));
      EXPECT_EQ(record[rec::kEmpnumber.offset], 0);
    }
    EXPECT_TRUE(HoldsNumber(RecordAt(0), "12"));
  }
}

// Whichever write a shift correction is cut after (the program killed between two of its
// steps), the slot holds the old pair or the new one, never one that is neither (the new times
// with the old zone), and a slot the search takes for free counts no hours; once its event is
// in the journal, the next change of the record finishes it.
TEST_F(FlushesTest, AShiftCorrectionCutBetweenAnyTwoWritesLeavesTheOldPairOrTheNew) {
  constexpr int kDay = 60;  // 03-01
  using Pair5 = std::optional<std::array<std::uint8_t, kPunchPairSize + 1>>;
  auto slot0 = [this]() -> Pair5 {
    const auto p = UsedPair(RecordAt(0), 0, kDay);
    if (!p) return std::nullopt;
    return std::array<std::uint8_t, kPunchPairSize + 1>{p->bytes[0], p->bytes[1], p->bytes[2],
                                                        p->bytes[3], p->bytes[4], p->zone};
  };
  ASSERT_EQ(Do([](Admin& a) { return a.Edit({"12", {}, {}, "1,2", {}, false}); }), 0) << err_.str();
  const Pair5 old_pair = std::array<std::uint8_t, 6>{4, 8, 0, 16, 50, 1};
  const Pair5 new_pair = std::array<std::uint8_t, 6>{4, 7, 0, 15, 0, 2};
  const struct {
    const char* what;
    std::function<int(Admin&)> run;
    Pair5 before, after;
  } kCases[] = {
      {"add",
       [](Admin& a) {
         return a.ShiftAdd(
             {"12", "03-01", "08:00", "16:30", std::string("1"), std::nullopt, false});
       },
       std::nullopt, old_pair},
      {"change of times and zone",
       [](Admin& a) {
         return a.ShiftChange({"12", "03-01", "0", std::string("07:00"), std::string("15:00"),
                               std::string("2"), false});
       },
       old_pair, new_pair},
      {"delete",
       [](Admin& a) {
         return a.ShiftDelete({"12", "03-01", "0"});
       },
       new_pair, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(slot0(), c.before);
    const auto before = Files();
    FileCallRecorder whole(dir_);
    ASSERT_TRUE(whole.Record([&] { EXPECT_EQ(Do(c.run), 0) << err_.str(); }));
    const auto after = Files();
    ASSERT_EQ(slot0(), c.after);
    std::vector<std::uint64_t> boundaries{0};
    for (const FileCall& call : whole.Calls()) {
      if (call.kind == FileCallKind::kWrite) boundaries.push_back(boundaries.back() + call.length);
    }
    for (const std::uint64_t cut : boundaries) {
      SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
      Restore(before);
      FileCallRecorder recorder(dir_);
      recorder.CutAfterBytes(cut);
      ASSERT_TRUE(recorder.Record([&] { Do(c.run); }));
      const Pair5 left = slot0();
      EXPECT_TRUE(left == c.before || left == c.after) << "neither the old pair nor the new";
      // The next change of the record first finishes the one the journal announced.
      ASSERT_EQ(Do([](Admin& a) {
                  return a.ShiftAdd(
                      {"12", "03-02", "01:00", "02:00", std::string("1"), std::nullopt, false});
                }),
                0)
          << err_.str();
      EXPECT_EQ(slot0(), cut >= boundaries[1] ? c.after : c.before);
    }
    Restore(after);
  }
}

}  // namespace
}  // namespace ferrow::admin
