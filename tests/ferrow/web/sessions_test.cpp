#include "ferrow/web/sessions.h"

#include <gtest/gtest.h>

#include <set>

namespace ferrow::admin::web {
namespace {

class FakeClock : public MonotonicClock {
 public:
  Instant Now() const override { return now_; }
  void Advance(std::chrono::steady_clock::duration by) { now_ += by; }

 private:
  Instant now_{};
};

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(RandomToken, Is256BitsOfHexAndNeverRepeats) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string token = RandomToken();
    ASSERT_EQ(token.size(), 64u);
    ASSERT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(seen.insert(token).second);
  }
}

TEST(SessionStore, EndsAfterEightHoursIdleButUseKeepsItAlive) {
  FakeClock clock;
  SessionStore store(clock);
  const std::string token = store.Start("ann");
  const auto first = store.Use(token);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->supervisor, "ann");
  EXPECT_EQ(first->csrf.size(), 64u);
  EXPECT_NE(first->csrf, token);

  clock.Advance(hours(7));
  ASSERT_TRUE(store.Use(token));  // restarts the idle time
  clock.Advance(hours(7));
  EXPECT_TRUE(store.Use(token));
  clock.Advance(hours(8));
  EXPECT_FALSE(store.Use(token));
  clock.Advance(-hours(1));  // once ended it stays ended
  EXPECT_FALSE(store.Use(token));
}

TEST(SessionStore, UnknownEndedAndRemovedSupervisorsTokensOpenNothing) {
  FakeClock clock;
  SessionStore store(clock);
  const std::string ann = store.Start("ann");
  const std::string ann2 = store.Start("ann");
  const std::string bob = store.Start("bob");
  EXPECT_NE(store.Use(ann)->csrf, store.Use(ann2)->csrf);
  EXPECT_FALSE(store.Use(""));
  EXPECT_FALSE(store.Use(RandomToken()));
  EXPECT_FALSE(store.Use(ann.substr(0, 63)));
  store.End(ann);
  EXPECT_FALSE(store.Use(ann));
  EXPECT_TRUE(store.Use(ann2));
  store.EndAllOf("ann");
  EXPECT_FALSE(store.Use(ann2));
  EXPECT_TRUE(store.Use(bob));
}

TEST(LoginLimiter, FiveFailuresWithinAMinuteLockTheAddressUntilTheOldestIsAMinuteOld) {
  FakeClock clock;
  LoginLimiter limiter(clock);
  for (int i = 0; i < kLoginAttempts; ++i) {
    ASSERT_TRUE(limiter.Allowed("10.0.0.1")) << i;
    limiter.Failed("10.0.0.1");
    clock.Advance(seconds(10));
  }
  EXPECT_FALSE(limiter.Allowed("10.0.0.1"));
  EXPECT_TRUE(limiter.Allowed("10.0.0.2"));  // per address
  clock.Advance(seconds(9));                 // 59 s after the first failure
  EXPECT_FALSE(limiter.Allowed("10.0.0.1"));
  clock.Advance(seconds(1));  // the first failure is a minute old: four remain
  EXPECT_TRUE(limiter.Allowed("10.0.0.1"));
  limiter.Failed("10.0.0.1");
  EXPECT_FALSE(limiter.Allowed("10.0.0.1"));
}

TEST(LoginLimiter, FailuresSpreadOverMoreThanAMinuteNeverLock) {
  FakeClock clock;
  LoginLimiter limiter(clock);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(limiter.Allowed("a")) << i;
    limiter.Failed("a");
    clock.Advance(seconds(16));  // at most four within any minute
  }
}

TEST(SameSecret, ComparesWholeTexts) {
  EXPECT_TRUE(SameSecret("abc", "abc"));
  EXPECT_FALSE(SameSecret("abc", "abd"));
  EXPECT_FALSE(SameSecret("abc", "ab"));
  EXPECT_FALSE(SameSecret("", "a"));
}

}  // namespace
}  // namespace ferrow::admin::web
