/*
 * Checks that changes to the employee file respect the locks of stations and other commands, and
 * that a refused change leaves the file's bytes alone. For the locking tests a second handle to
 * the file holds a lock while a thread runs the store's command; the test waits until that thread
 * is blocked in fcntl, compares the file, then releases the lock and joins. The refusal tests
 * throw from the callbacks that the store runs before it writes.
 */
#include "ferrow/data/data_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ferrow/data/employee_file.h"
#include "ferrow/journal/admin_journal.h"
#include "tests/ferrow/admin/admin_fixture.h"
#include "tests/support/blocked_thread.h"

namespace ferrow::admin {
namespace {

using testing::HasSubstr;
using testing_support::AdminTest;
using testing_support::Employee;

// Holds a lock the way another station would (its own open file description), runs `write` on
// a thread, and checks that the write waits for the lock and goes through once it is released.
template <typename TakeLock, typename Write>
void ExpectWriteWaitsFor(const std::filesystem::path& file, TakeLock take_lock, Write write) {
  std::error_code ec;
  // A second open is needed for the lock to stand in the writer's way: both sides run in one
  // process, and locks that belong to a process would not conflict here.
  auto station = EmployeeFile::Open(file, EmployeeFile::Access::kReadWrite, ec);
  ASSERT_TRUE(station) << ec.message();
  auto lock = take_lock(*station);
  ASSERT_TRUE(lock);
  const Bytes before = ReadBytes(file);
  std::atomic<bool> done{false};
  ThreadId writer_id;
  std::thread writer([&] {
    // The id goes out before the write starts, since the write blocks and the main thread needs
    // the id to watch for that.
    writer_id.Publish();
    write();
    done = true;
  });
  // EXPECT and not ASSERT: returning from here would destroy a thread that is still joinable,
  // which ends the whole program.
  EXPECT_TRUE(WaitUntilBlockedIn(writer_id.Wait(), SYS_fcntl)) << "the write did not wait";
  EXPECT_FALSE(done);
  EXPECT_EQ(ReadBytes(file), before);
  lock->Release();
  writer.join();
  EXPECT_TRUE(done);
  EXPECT_NE(ReadBytes(file), before);
}

// A station punching the second employee.
std::optional<RangeLock> LockSecondRecord(EmployeeFile& station) {
  std::error_code ec;
  return station.LockRecord(1, ec);
}

// The number is captured by value, so the matcher stays valid after the argument is gone.
NumberMatch Is(const std::string& number) {
  return [number](std::span<const std::uint8_t> field) { return HoldsNumber(field, number); };
}

TEST_F(AdminTest, ARecordChangeWaitsForTheStationsRecordLock) {
  Plant({Employee("1", "A", "B", {1}), Employee("2", "C", "D", {1})});
  ExpectWriteWaitsFor(EmployeePath(), LockSecondRecord, [&] {
    Store().Modify({Is("2"), [](std::size_t, Record& r) { r[rec::kFirst.offset + 1] = 'X'; }, {}});
  });
}

// The station's lock covers an existing record, not the place where the new one goes, and the
// append must still wait for it.
TEST_F(AdminTest, AddWaitsForAnyRecordLock) {
  Plant({Employee("1", "A", "B", {1}), Employee("2", "C", "D", {1})});
  ExpectWriteWaitsFor(EmployeePath(), LockSecondRecord, [&] {
    Store().Append(Employee("3", "E", "F", {1}), [](std::size_t, std::span<const std::uint8_t>) {});
  });
}

TEST_F(AdminTest, RemoveWaitsForTheRecordLock) {
  Plant({Employee("1", "A", "B", {1}), Employee("2", "C", "D", {1})});
  ExpectWriteWaitsFor(EmployeePath(), LockSecondRecord,
                      [&] { Store().Remove(Is("2"), [](const Record&) {}); });
}

// A file grows page by page while a record is appended: a command that finds a partial tail
// without the whole-file lock waits for the append to end instead of refusing the file.
TEST_F(AdminTest, APartialTailWhileAnotherCommandAppendsIsWaitedFor) {
  const Record appended = Employee("3", "E", "F", {1});
  Plant({Employee("1", "A", "B", {1}), Employee("2", "C", "D", {1})});
  std::error_code ec;
  auto other = EmployeeFile::Open(EmployeePath(), EmployeeFile::Access::kReadWrite, ec);
  ASSERT_TRUE(other) << ec.message();
  auto appending = other->LockFile(ec);
  ASSERT_TRUE(appending);
  const std::uint64_t end = 2 * kRecordSize;
  // The first 5000 bytes of the third record leave a partial tail after two whole ones, the state
  // a second command meets in the middle of an append.
  ASSERT_FALSE(PwriteFully(other->Fd(), end, std::span(appended).first(5000)));
  std::atomic<bool> done{false};
  ThreadId remove_id;
  std::thread remove([&] {
    remove_id.Publish();
    EXPECT_TRUE(
        Retrying(EmployeePath(), [&] { return Store().Remove(Is("2"), [](const Record&) {}); }));
    done = true;
  });
  EXPECT_TRUE(WaitUntilBlockedIn(remove_id.Wait(), SYS_fcntl)) << "the remove did not wait";
  EXPECT_FALSE(done);
  // The record is completed before the lock is released, so the waiting remove then finds three
  // whole records.
  ASSERT_FALSE(PwriteFully(other->Fd(), end + 5000, std::span(appended).subspan(5000)));
  appending->Release();
  remove.join();
  EXPECT_TRUE(done);
  // Removing clears the number in place and moves nothing, so the appended record is still at
  // index 2.
  EXPECT_EQ(RecordAt(1)[rec::kEmpnumber.offset], 0);
  EXPECT_EQ(RecordAt(2), appended);
}

// Each refusal throws from a callback. The file is compared after the one removal that succeeds:
// it may differ from the start in that removal's two bytes and nowhere else, so a trace of an
// earlier refused change would show as well.
TEST_F(AdminTest, ARefusingCheckLeavesTheFileAsItWas) {
  Plant({Employee("1", "A", "B", {1}), Employee("2", "C", "D", {1})});
  const Bytes before = EmployeeBytes();
  EXPECT_THROW(Store().Append(Employee("3", "C", "D", {1}),
                              [](std::size_t, std::span<const std::uint8_t>) { Fail("no"); }),
               AdminError);
  EXPECT_THROW(Store().Remove(Is("1"), [](const Record&) { Fail("no"); }), AdminError);
  // The callback alters the record before it fails, so the edit must stay in memory.
  EXPECT_THROW(Store().Modify({Is("1"),
                               [](std::size_t, Record& r) {
                                 r[0] = 9;
                                 Fail("no");
                               },
                               {}}),
               AdminError);
  // Here the edit itself succeeds and the check against the other records refuses it, at index 1.
  EXPECT_THROW(Store().Modify({Is("1"), [](std::size_t, Record& r) { r[0] = 9; },
                               [](std::size_t, std::size_t k, std::span<const std::uint8_t>) {
                                 if (k == 1) Fail("taken");
                               }}),
               AdminError);
  ASSERT_TRUE(
      Retrying(EmployeePath(), [&] { return Store().Remove(Is("2"), [](const Record&) {}); }));
  const Bytes removed = EmployeeBytes();
  // A refused compaction must also leave no .compact file behind.
  EXPECT_THROW(Store().Compact([](std::size_t, const Record&) { Fail("no"); }), AdminError);
  EXPECT_EQ(EmployeeBytes(), removed);
  EXPECT_FALSE(std::filesystem::exists(EmployeePath().string() + ".compact"));
  Bytes expected = before;
  expected[kRecordSize + rec::kEmpnumber.offset] = 0;
  expected[kRecordSize + rec::kDead.offset] = kDeadMark;
  EXPECT_EQ(removed, expected);
}

// The three extra bytes are too few for a record, so they are counted and warned about but not
// passed to the callback. They start at 2 * 22283 = 44566, right after the two whole records.
TEST_F(AdminTest, ScanSeesEveryWholeRecordAndReportsTheTail) {
  Bytes bytes = EmployeeFileBytes({Employee("1", "A", "B", {1}), Employee("2", "C", "D", {1})});
  bytes.resize(bytes.size() + 3, 7);
  WriteBytes(EmployeePath(), bytes);
  std::vector<std::string> seen;
  ReadWarnings warn;
  const RecordCount c =
      Store().Scan(&warn, [&](std::size_t, const Record& r) { seen.push_back(RecordNumber(r)); });
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(c.whole, 2u);
  EXPECT_EQ(c.tail_bytes, 3u);
  ASSERT_EQ(warn.size(), 1u);
  EXPECT_THAT(warn[0],
              HasSubstr("employee.dat: ends in a partial record of 3 bytes at offset 44566"));
}

}  // namespace
}  // namespace ferrow::admin
