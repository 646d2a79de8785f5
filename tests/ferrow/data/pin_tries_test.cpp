// The shared file of wrong PINs on a real directory, and when a number is locked.
#include "ferrow/data/pin_tries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/scratch_dir.h"

namespace ferrow {
namespace {

TEST(PinTriesTest, ThreeWrongWithinTheWindowLockForTheLockout) {
  const struct {
    const char* name;
    std::vector<std::int64_t> tries;  // of number 12
    std::int64_t now;
    // The first second at which the number is free again, or empty when it is not locked. Three
    // tries lock if the last comes less than 300 seconds after the first, and the lock ends 300
    // seconds after the last: 1000, 1200 and 1299 lock until 1599, while 1300 as the third does
    // not lock.
    std::optional<std::int64_t> until;
  } kCases[] = {
      {"two wrong", {1000, 1010}, 1020, std::nullopt},
      {"three wrong", {1000, 1010, 1020}, 1021, 1320},
      {"three in any order", {1020, 1000, 1010}, 1021, 1320},
      {"still locked at the last second", {1000, 1010, 1020}, 1319, 1320},
      {"lockout over", {1000, 1010, 1020}, 1320, std::nullopt},
      {"three spread over more than the window", {1000, 1200, 1300}, 1301, std::nullopt},
      {"the window's last second counts", {1000, 1200, 1299}, 1300, 1599},
      {"a fourth try renews the lockout", {1000, 1010, 1020, 1200}, 1330, 1500},
      {"an old lockout and one new try", {1000, 1010, 1020, 2000}, 2001, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<PinTry> tries;
    for (const std::int64_t at : c.tries) {
      tries.push_back({"12", at});
      // If these counted for number 12, the "two wrong" row would hold four tries and lock.
      tries.push_back({"13", at});  // another number's tries lock only it
    }
    EXPECT_EQ(LockedUntil(tries, "12", c.now), c.until);
    EXPECT_EQ(LockedUntil(tries, "14", c.now), std::nullopt);
  }
}

TEST(PinTriesTest, EveryStationSeesTheTriesOfTheOthersAndTheFileIsSharedByTheGroup) {
  ScratchDir dir("pin-tries");
  const PinTries first(dir.path());
  const PinTries second(dir.path());
  std::error_code ec;
  EXPECT_TRUE(second.Recent(ec).empty()) << "no file yet: no tries";
  EXPECT_FALSE(ec);
  // This mask would cut a new file down to 0600, so finding 0660 below proves that the mode does
  // not depend on the station's umask.
  const mode_t old_umask = ::umask(077);
  EXPECT_FALSE(first.RecordWrong("12", 1000));
  ::umask(old_umask);
  EXPECT_FALSE(second.RecordWrong("E\xC3\xA9", 1001));
  EXPECT_FALSE(first.RecordWrong("12", 1002));
  EXPECT_EQ(second.Recent(ec),
            (std::vector<PinTry>{{"12", 1000}, {"E\xC3\xA9", 1001}, {"12", 1002}}));
  EXPECT_FALSE(ec);
  struct stat st {};
  ASSERT_EQ(::stat(first.File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  // A tab separates the number from the time in a line, so a number holding one could not be read
  // back.
  EXPECT_EQ(first.RecordWrong("1\t2", 1003), std::errc::invalid_argument);
}

TEST(PinTriesTest, ALineACrashCutShortCountsForNobody) {
  ScratchDir dir("pin-tries");
  const PinTries tries(dir.path());
  ASSERT_FALSE(tries.RecordWrong("12", 1000));
  // A station died in the middle of its line: "13\t10" of "13\t1001\n".
  std::ofstream(tries.File(), std::ios::binary | std::ios::app) << "13\t10";
  std::error_code ec;
  EXPECT_EQ(tries.Recent(ec), (std::vector<PinTry>{{"12", 1000}}));
  // The new try must not join the broken line, where "13\t10" and "12\t1005" would run together
  // and lose it.
  ASSERT_FALSE(tries.RecordWrong("12", 1005));
  EXPECT_EQ(tries.Recent(ec), (std::vector<PinTry>{{"12", 1000}, {"12", 1005}}));
  EXPECT_FALSE(ec);
}

TEST(PinTriesTest, OnlyTheTailIsReadAndItsFirstPartialLineIsSkipped) {
  ScratchDir dir("pin-tries");
  const PinTries tries(dir.path());
  {
    std::ofstream out(tries.File(), std::ios::binary);
    // Far more than the tail: old tries of number 99.
    for (int i = 0; i < 40000; ++i) out << "99\t" << 1'000'000 + i << "\n";
  }
  ASSERT_FALSE(tries.RecordWrong("12", 2'000'000));
  std::error_code ec;
  const std::vector<PinTry> recent = tries.Recent(ec);
  EXPECT_FALSE(ec);
  ASSERT_FALSE(recent.empty());
  EXPECT_LT(recent.size(), 40001u);
  EXPECT_EQ(recent.back(), (PinTry{"12", 2'000'000}));
  // A tail starting inside a line could otherwise yield a number such as "9".
  for (const PinTry& t : recent) EXPECT_TRUE(t.number == "99" || t.number == "12") << t.number;
  // Shows that no line in the tail is missing. The old times rise by one and the last entry is
  // number 12's, so with 3 entries the front must be 1,039,998.
  EXPECT_EQ(recent.front().utc_seconds + static_cast<std::int64_t>(recent.size()) - 2, 1'039'999);
}

TEST(PinTriesTest, UtcSecondsOfALocalReading) {
  ClockReading r = MakeReading(2026, 12, 31, 22, 0, 5);
  r.utc_offset_seconds = 3600;
  // The offset is subtracted: 22:00:05 at one hour ahead is 21:00:05 UTC.
  EXPECT_EQ(UtcSecondsOf(r), 1798750805);
}

}  // namespace
}  // namespace ferrow
