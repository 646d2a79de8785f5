// The real ferrow-admin sync killed (SIGKILL) at random moments and run again, and two of them
// at once: every event reaches the head office exactly once, in every file's order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/headoffice/site_fixture.h"

// Runs the ferrow-admin binary as child processes against journals that SetUp writes once per
// test, then compares what the database stores with the lines of those files. The kill test first
// times an undisturbed run to get the range for its random delays, checks for an unbroken prefix
// after each kill, and demands full equality after a last run left to finish. The concurrent test
// goes straight to full equality.
extern char** environ;

namespace ferrow::testing {
namespace {

class SyncCrashTest : public HeadOfficeTest {
 protected:
  void SetUp() override {
    HeadOfficeTest::SetUp();
    site_ = NewSite("north");
    for (const char* writer : {"front", "back", "dock", "admin-office"}) {
      files_.push_back(Journal(site_, writer, kEventsPerFile));
    }
  }

  // Returns without waiting, so each pid must be passed to Wait to be reaped. The argv pointers
  // point into args, which has to outlive the posix_spawn call.
  pid_t Start(const std::string& database) const {
    const std::vector<std::string> args = {FERROW_ADMIN_BIN, "--data-dir", site_.string(), "sync",
                                           "--database",     database,     "--site",       "north"};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // A signal death maps to 128 plus its number, so SIGKILL (9) gives 137 and can't be mistaken for
  // a clean exit of 0.
  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Every file's stored lines are its first lines, in order, each once.
  void ExpectPrefixes(const std::string& database) {
    database_ = database;
    for (const auto& file : files_) {
      const auto lines = FileLines(file);
      const auto stored = Stored("north", file.filename().string());
      // Must come before std::equal, which takes no end for the second range and would read past
      // lines if more were stored than the file holds.
      ASSERT_LE(stored.size(), lines.size());
      EXPECT_TRUE(std::equal(stored.begin(), stored.end(), lines.begin())) << file;
    }
  }

  void ExpectAll(const std::string& database) {
    database_ = database;
    for (const auto& file : files_) {
      EXPECT_EQ(Stored("north", file.filename().string()), FileLines(file)) << file;
    }
  }

  static std::string NewBoundHeadOffice() {
    const std::string database = NewHeadOffice();
    headoffice::PgConnection db(database);
    headoffice::BindSite(db, "north", "ferrow");
    return database;
  }

  static constexpr int kEventsPerFile = 3000;
  std::filesystem::path site_;
  std::vector<std::filesystem::path> files_;
};

TEST_F(SyncCrashTest, KilledAtRandomMomentsAndRunAgainLosesNothingAndDoublesNothing) {
  // One whole run, to know the span in which the kills fall (not a measure of anything).
  const auto start = std::chrono::steady_clock::now();
  // Inside the timed span, so the delays can also outlast a sync.
  const std::string calibration = NewBoundHeadOffice();
  ASSERT_EQ(Wait(Start(calibration)), 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  ExpectAll(calibration);

  const unsigned seed = std::random_device{}();
  // The seed repeats the delays, though not the exact point a sync has reached when killed.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, span.count());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string database = NewBoundHeadOffice();
    // The second sync resumes from whatever the first left in the same database, so recovery is
    // itself interrupted.
    for (int kill_number = 0; kill_number < 2; ++kill_number) {
      const pid_t sync = Start(database);
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      // A sync that has already finished is still unreaped here, so its pid can't have been
      // reused.
      kill(sync, SIGKILL);
      // The status is ignored because both 0 and 137 are fine.
      Wait(sync);
      ExpectPrefixes(database);
    }
    ASSERT_EQ(Wait(Start(database)), 0);
    ExpectAll(database);
  }
}

TEST_F(SyncCrashTest, TwoMachinesSyncingTheSameSiteAtOnceStoreEachEventOnce) {
  const std::string database = NewBoundHeadOffice();
  const pid_t first = Start(database);
  // Started before the first is waited for, so the two can overlap.
  const pid_t second = Start(database);
  EXPECT_EQ(Wait(first), 0);
  EXPECT_EQ(Wait(second), 0);
  ExpectAll(database);
}

}  // namespace
}  // namespace ferrow::testing
