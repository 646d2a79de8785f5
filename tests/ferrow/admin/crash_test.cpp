// ferrow-admin killed with SIGKILL at random moments, on a file of a few thousand records with
// random bytes in every field the commands carry along: after each kill, every record is as it
// was or as the command leaves it, none is lost or mixes two employees, and check finds nothing
// (after repair, when an add was cut short). And a full disk (RLIMIT_FSIZE) during init and demo
// leaves no half-made data file behind.
//
// FERROW_CRASH_TRIALS (kills per command, 4 unless set), FERROW_CRASH_RECORDS (2000) and
// FERROW_CRASH_SEED make the long run of scripts/crash-test.sh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "admin_fixture.h"
#include "admin_process.h"

namespace ferrow::admin {
namespace {

using testing::HasSubstr;
using testing_support::AdminProcess;
using testing_support::AdminTest;
using testing_support::Finished;

unsigned long EnvNumber(const char* name, unsigned long otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtoul(text, nullptr, 10) : otherwise;
}

constexpr std::size_t kRemovedEvery = 97;  // every 97th record is a removed one, for compact
constexpr std::size_t kTarget = 1000;      // the employee remove and edit work on

std::string NumberOf(std::size_t k) { return "N" + std::to_string(k); }

// Random bytes everywhere but where a record must make sense to check: text lengths within
// their capacities, a unique number, names, flag bytes, clocked out, every slot free.
Record RandomEmployee(std::size_t k, std::mt19937& random) {
  Record r;
  std::uniform_int_distribution<int> byte(0, 255);
  for (auto& b : r) b = static_cast<std::uint8_t>(byte(random));
  ZoneFlags flags{};
  for (std::size_t z = 0; z < kZoneCount; ++z) flags[z] = (k + z) % 3 == 0;
  return RecordBuilder(r)
      .TextLengthsWithinCapacity()
      .Name("First" + std::to_string(k % 1000), "Last")
      .Number(NumberOf(k))
      .Flags(flags)
      .ClockedOut()
      .SlotsFree()
      .Build();
}

class CrashTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    seed_ = static_cast<unsigned>(EnvNumber("FERROW_CRASH_SEED", std::random_device{}()));
    random_.seed(seed_);
    Init();
    const std::size_t count = EnvNumber("FERROW_CRASH_RECORDS", 2000);
    for (std::size_t k = 0; k < count; ++k) {
      const Record r = RandomEmployee(k, random_);
      before_.push_back(k % kRemovedEvery == 5 ? RecordBuilder(r).Removed().Build() : r);
      if (k % kRemovedEvery != 5) compacted_.push_back(before_.back());
    }
    master_ = EmployeeFileBytes(before_);
  }

  // Runs `args` on a fresh copy of the file, killed after a random part of `full` (how long a
  // whole run takes); true when the kill came before the command ended.
  bool RunKilled(const std::vector<std::string>& args, std::chrono::microseconds full) {
    WriteBytes(EmployeePath(), master_);
    AdminProcess p(dir_, args, dir_ / "killed");
    std::uniform_int_distribution<long> at(0, full.count() + full.count() / 4);
    std::this_thread::sleep_for(std::chrono::microseconds(at(random_)));
    p.Kill();
    return p.Wait().signal == SIGKILL;
  }

  std::chrono::microseconds TimeOneRun(const std::vector<std::string>& args) {
    WriteBytes(EmployeePath(), master_);
    const auto start = std::chrono::steady_clock::now();
    const Finished f = testing_support::RunAdmin(dir_, args);
    EXPECT_EQ(f.code, 0) << f.err;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

  void ExpectCheckFindsNothing() {
    const Finished f = testing_support::RunAdmin(dir_, {"check"});
    EXPECT_EQ(f.code, 0) << f.out.substr(0, 2000);
  }

  // Every record but `target` as before; `target` one of `allowed`.
  void ExpectOnlyTargetChanged(const Bytes& file, const std::vector<Record>& allowed) {
    ASSERT_EQ(file.size(), master_.size());
    for (std::size_t k = 0; k < before_.size(); ++k) {
      const Record r = RecordInBytes(file, k);
      if (k != kTarget) {
        ASSERT_EQ(r, before_[k]) << "record " << k;
      } else {
        const bool known = std::find(allowed.begin(), allowed.end(), r) != allowed.end();
        EXPECT_TRUE(known) << "record " << k
                           << " is neither as it was nor as the command leaves it; differs from "
                              "its old bytes at "
                           << testing::PrintToString(ChangedOffsets(before_[k], r));
      }
    }
  }

  unsigned seed_ = 0;
  std::mt19937 random_;
  std::vector<Record> before_, compacted_;
  Bytes master_;
  const unsigned long trials_ = EnvNumber("FERROW_CRASH_TRIALS", 4);
};

TEST_F(CrashTest, KilledRemoveLeavesTheEmployeeThereOrRemoved) {
  SCOPED_TRACE("FERROW_CRASH_SEED=" + std::to_string(seed_));
  const std::vector<std::string> args = {"remove", NumberOf(kTarget)};
  const auto full = TimeOneRun(args);
  Record half = before_[kTarget];
  half[rec::kEmpnumber.offset] = 0;
  for (unsigned long trial = 0; trial < trials_; ++trial) {
    RunKilled(args, full);
    ExpectOnlyTargetChanged(
        ReadBytes(EmployeePath()),
        {before_[kTarget], half, RecordBuilder(before_[kTarget]).Removed().Build()});
    ExpectCheckFindsNothing();
  }
}

TEST_F(CrashTest, KilledEditLeavesTheRecordAsItWasOrAsEdited) {
  SCOPED_TRACE("FERROW_CRASH_SEED=" + std::to_string(seed_));
  const std::vector<std::string> args = {"edit",     NumberOf(kTarget), "--first", "Zed",
                                         "--number", "Z1000",           "--zones", "2,4"};
  const auto full = TimeOneRun(args);
  const Record edited = RecordBuilder(before_[kTarget])
                            .Text(rec::kFirst, "Zed")
                            .Number("Z1000")
                            .Zones({2, 4})
                            .Build();
  for (unsigned long trial = 0; trial < trials_; ++trial) {
    RunKilled(args, full);
    ExpectOnlyTargetChanged(ReadBytes(EmployeePath()), {before_[kTarget], edited});
    ExpectCheckFindsNothing();
  }
}

TEST_F(CrashTest, KilledAddLeavesTheNewRecordWholeOrAPartialTailThatRepairCutsOff) {
  SCOPED_TRACE("FERROW_CRASH_SEED=" + std::to_string(seed_));
  const std::vector<std::string> args = {"add",    "NEW", "--first", "New",
                                         "--last", "One", "--zones", "3"};
  const auto full = TimeOneRun(args);
  ZoneSet zones{};
  zones[2] = true;
  const Record added = NewRecord("NEW", "New", "One", zones);
  // The file as the kill left it: the old records, then nothing, the new record or a part of it.
  const auto expect_whole_or_repaired = [&](const Bytes& file) {
    ASSERT_GE(file.size(), master_.size());
    ASSERT_LE(file.size(), master_.size() + kRecordSize);
    ASSERT_TRUE(std::equal(master_.begin(), master_.end(), file.begin())) << "a record changed";
    const Bytes tail(file.begin() + static_cast<std::ptrdiff_t>(master_.size()), file.end());
    ASSERT_TRUE(std::equal(tail.begin(), tail.end(), added.begin())) << "not the new record";
    if (tail.empty() || tail.size() == kRecordSize) {
      ExpectCheckFindsNothing();
      return;
    }
    const Finished f = testing_support::RunAdmin(dir_, {"repair"});
    ASSERT_EQ(f.code, 0) << f.err;
    EXPECT_EQ(ReadBytes(EmployeePath()), master_);
    std::vector<std::filesystem::path> sides;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      if (e.path().filename().string().starts_with("employee.dat.tail-")) sides.push_back(e);
    }
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(ReadBytes(sides[0]), tail);
    std::filesystem::remove(sides[0]);
    ExpectCheckFindsNothing();
  };
  int partial = 0;
  for (unsigned long trial = 0; trial < trials_; ++trial) {
    RunKilled(args, full);
    const Bytes file = ReadBytes(EmployeePath());
    partial += file.size() % kRecordSize != 0;
    expect_whole_or_repaired(file);
  }
  std::cout << "[ crash    ] add: " << partial << " of " << trials_
            << " kills left a partial record\n";
  // A kill inside the one write of the record is rare: the states it leaves, cut at random.
  std::uniform_int_distribution<std::size_t> cut(1, kRecordSize - 1);
  for (unsigned long trial = 0; trial < trials_; ++trial) {
    Bytes file = master_;
    file.insert(file.end(), added.begin(),
                added.begin() + static_cast<std::ptrdiff_t>(cut(random_)));
    WriteBytes(EmployeePath(), file);
    expect_whole_or_repaired(file);
  }
}

TEST_F(CrashTest, KilledCompactLeavesTheOldFileOrTheCompactedOne) {
  SCOPED_TRACE("FERROW_CRASH_SEED=" + std::to_string(seed_));
  const auto full = TimeOneRun({"compact"});
  const Bytes compacted = EmployeeFileBytes(compacted_);
  ASSERT_EQ(ReadBytes(EmployeePath()), compacted);
  int old = 0;
  for (unsigned long trial = 0; trial < trials_; ++trial) {
    RunKilled({"compact"}, full);
    const Bytes file = ReadBytes(EmployeePath());
    const bool as_before = file == master_;
    old += as_before;
    EXPECT_TRUE(as_before || file == compacted) << "neither the old file nor the compacted one";
    ExpectCheckFindsNothing();
  }
  std::cout << "[ crash    ] compact: " << old << " of " << trials_ << " kills left the old file\n";
}

TEST_F(AdminTest, AFullDiskDuringInitOrDemoLeavesNoDataFileBehind) {
  const struct {
    std::vector<std::string> args;
    rlim_t limit;  // bytes a file may have
  } kCases[] = {
      {{"demo"}, 3 * kRecordSize},  // the employee file does not fit
      {{"demo"}, 1000},             // neither does the zone-name file
      {{"init"}, 1000},             // an empty employee file fits, the zone names do not
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.limit));
    const Finished f = testing_support::RunAdminWithFileSizeLimit(dir_, c.args, c.limit);
    EXPECT_EQ(f.code, 1);
    EXPECT_THAT(f.err, HasSubstr("cannot write it: File too large"));
    EXPECT_FALSE(std::filesystem::exists(EmployeePath()));
    EXPECT_FALSE(std::filesystem::exists(TcinitPath()));
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (e.is_directory()) continue;  // the journal init starts
      EXPECT_TRUE(name.ends_with(".out") || name.ends_with(".err")) << name << " left behind";
    }
    const Finished again = testing_support::RunAdmin(dir_, c.args);  // the disk has room again
    EXPECT_EQ(again.code, 0) << again.err;
    std::filesystem::remove(EmployeePath());
    std::filesystem::remove(TcinitPath());
  }
  // Replacing a data set: a failure leaves the old one as it was.
  ASSERT_EQ(testing_support::RunAdmin(dir_, {"demo"}).code, 0);
  const Bytes employees = EmployeeBytes();
  const Bytes zones = ReadBytes(TcinitPath());
  const Finished f = testing_support::RunAdminWithFileSizeLimit(dir_, {"init", "--force"}, 1000);
  EXPECT_EQ(f.code, 1);
  EXPECT_EQ(EmployeeBytes(), employees);
  EXPECT_EQ(ReadBytes(TcinitPath()), zones);
}

}  // namespace
}  // namespace ferrow::admin
