// The one journaled-change protocol: its loop of tries (a file replaced between the announce
// and the change starts the change over, and only so often), and its announce, failed and done.
#include "ferrow/journal/journaled_change.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ferrow/journal/admin_journal.h"
#include "tests/ferrow/admin/admin_fixture.h"

namespace ferrow::admin {
namespace {

using namespace std::chrono_literals;
using testing_support::AdminTest;
using testing_support::Employee;

TEST(JournaledChangeTries, StartsOverUntilATryEndsAndGivesUpAfterItsLimit) {
  int tries = 0;
  const auto third = JournaledChange::Tries([&]() -> ChangeTry<int> {
    if (++tries < 3) return StartOver{};
    return tries * 10;
  });
  EXPECT_EQ(third, 30);
  EXPECT_EQ(tries, 3);

  tries = 0;
  const auto never = JournaledChange::Tries([&]() -> ChangeTry<int> {
    ++tries;
    return StartOver{};
  });
  EXPECT_FALSE(never);
  EXPECT_EQ(tries, kMaxChangeTries);
}

class JournaledChangeTest : public AdminTest {
 protected:
  void SetUp() override {
    Init();
    ASSERT_EQ(Do([](Admin& a) { return a.Add({"7", "Ann", "Lee", "1"}); }), 0) << err_.str();
  }
  std::vector<nlohmann::json> Events(const std::filesystem::path& file) const {
    std::vector<nlohmann::json> events;
    JournalReader reader(file);
    for (JournalLine line; reader.Next(line);) events.push_back(line.event);
    EXPECT_TRUE(reader.Faults().empty());
    return events;
  }
};

TEST_F(JournaledChangeTest, FailedNamesTheAnnouncedEventAndOnlyWhileItIsPending) {
  JournalWriter writer(dir_, "desk", "desk");
  JournaledChange change(writer);
  const ClockReading at = clock_.Now();
  EXPECT_EQ(change.Failed(at).status, AppendStatus::kOff);  // nothing announced
  const ClearEvent clear{1, {7, 50}};
  const AppendResult announced = change.Announce(at, {"7", 0}, clear);
  ASSERT_EQ(announced.status, AppendStatus::kWritten);
  EXPECT_EQ(change.Failed(at).status, AppendStatus::kWritten);
  EXPECT_EQ(change.Failed(at).status, AppendStatus::kOff);  // once
  ASSERT_EQ(change.Announce(at, {"7", 0}, clear).status, AppendStatus::kWritten);
  change.Done();
  EXPECT_EQ(change.Failed(at).status, AppendStatus::kOff);

  const auto events = Events(writer.File());
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[1]["event"], "failed");
  EXPECT_EQ(events[1]["of"], announced.seq);
  EXPECT_EQ(events[1]["number"], "7");
  EXPECT_EQ(events[1]["record"], 0);
}

// A compact renames a new file over employee.dat while a clear waits for its record's lock:
// the clear's try finds the path naming another file, starts over there, and announces and
// makes its change once, in the new file; the old one stays as it was.
TEST_F(JournaledChangeTest, AFileReplacedWhileTheChangeWaitsIsChangedOnceInTheNewFile) {
  Record clocked_in = RecordAt(0);
  WriteClockIn(clocked_in, {.zone = 1, .hour = 7, .hundredths = 50});
  ReplaceRecordInFile(EmployeePath(), 0, clocked_in);

  std::error_code ec;
  auto compact = EmployeeFile::Open(EmployeePath(), EmployeeFile::Access::kReadWrite, ec);
  ASSERT_TRUE(compact) << ec.message();
  // Shared, as a reader's: the clear finds the record, then waits to change it.
  auto held = compact->LockRecord(0, ec, LockWait::kBlock, LockKind::kShared);
  ASSERT_TRUE(held) << ec.message();
  const Bytes old_bytes = EmployeeBytes();

  std::atomic<int> code{-1};
  std::thread clear([&] { code = Do([](Admin& a) { return a.Clear("7"); }); });
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(code, -1);  // waiting for the lock
  const std::filesystem::path fresh = EmployeePath().string() + ".compact";
  WriteEmployeeFile(fresh, {clocked_in});
  std::filesystem::rename(fresh, EmployeePath());
  held->Release();
  clear.join();
  ASSERT_EQ(code, 0) << err_.str();

  EXPECT_EQ(RecordAt(0)[rec::kStatus.offset], 0);  // cleared in the file the path names
  std::size_t clears = 0;
  for (const auto& e : Events(JournalFile(dir_, "admin-" + HostName()))) {
    clears += e["event"] == "clear" ? 1 : 0;
  }
  EXPECT_EQ(clears, 1U);
  // The replaced file, still open here, kept its bytes.
  Bytes replaced(old_bytes.size());
  ASSERT_FALSE(compact->ReadAt(0, replaced).error);
  EXPECT_EQ(replaced, old_bytes);
}

}  // namespace
}  // namespace ferrow::admin
