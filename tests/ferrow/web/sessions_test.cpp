/*
 * Checks what stands between a sign-in and the console: random tokens, the sessions they open, and
 * the limit on password guesses. Each store or limiter reads a clock that the test moves by hand,
 * so hours pass without waiting and a limit can be hit to the second. Session tests start a
 * session, move the clock and ask Use whether the token still opens it. Limiter tests pass each
 * attempt to Admit, which counts it at once, and call Succeeded to take the count back after a
 * right password.
 */
#include "ferrow/web/sessions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace ferrow::admin::web {
namespace {

// Stands still until Advance is called, and a negative step moves it back. The time is a plain
// field without a lock, so Advance must not run while other threads use the clock; the parallel
// test below leaves it alone.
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
    // 64 digits of four bits each make the 256 bits. Capital letters would fail here.
    ASSERT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    // insert reports false for a token already in the set, so one repeat among the hundred fails
    // the test.
    EXPECT_TRUE(seen.insert(token).second);
  }
}

TEST(SessionStore, EndsAfterEightHoursIdleButUseKeepsItAlive) {
  FakeClock clock;
  SessionStore store(clock);
  const std::string token = store.Start("ann", "entry-1");
  const auto first = store.Use(token);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->supervisor, "ann");
  EXPECT_EQ(first->csrf.size(), 64u);
  // The two secrets must differ because the CSRF token is written into the pages' forms, while the
  // session token belongs in the cookie alone.
  EXPECT_NE(first->csrf, token);

  clock.Advance(hours(7));
  ASSERT_TRUE(store.Use(token));  // restarts the idle time
  clock.Advance(hours(4));        // 11 hours in: within its lifetime
  EXPECT_TRUE(store.Use(token));
  // Now 19 hours in and 8 since the last use.
  clock.Advance(hours(8));
  EXPECT_FALSE(store.Use(token));
  clock.Advance(-hours(1));  // once ended it stays ended
  EXPECT_FALSE(store.Use(token));
}

TEST(SessionStore, UnknownEndedAndRemovedSupervisorsTokensOpenNothing) {
  FakeClock clock;
  SessionStore store(clock);
  const std::string ann = store.Start("ann", "a1");
  const std::string ann2 = store.Start("ann", "a1");
  const std::string bob = store.Start("bob", "b1");
  // Two sessions of one supervisor each have their own CSRF token. Both must still be live here,
  // as the results are used without a check.
  EXPECT_NE(store.Use(ann)->csrf, store.Use(ann2)->csrf);
  EXPECT_FALSE(store.Use(""));
  EXPECT_FALSE(store.Use(RandomToken()));
  // The first 63 characters of a live token must not open its session.
  EXPECT_FALSE(store.Use(ann.substr(0, 63)));
  // End closes one session and leaves the supervisor's other one open; EndAllOf then closes what
  // is left under that name, and bob's session is untouched.
  store.End(ann);
  EXPECT_FALSE(store.Use(ann));
  EXPECT_TRUE(store.Use(ann2));
  store.EndAllOf("ann");
  EXPECT_FALSE(store.Use(ann2));
  EXPECT_TRUE(store.Use(bob));
}

TEST(SessionStore, EndsTwelveHoursAfterItBeganHoweverOftenItIsUsed) {
  FakeClock clock;
  SessionStore store(clock);
  const std::string token = store.Start("ann", "a1");
  EXPECT_EQ(store.Use(token)->entry, "a1");
  // The Now page's refresh uses the session every few seconds; a minute stands for it here.
  for (int minute = 1; minute < 12 * 60; ++minute) {
    clock.Advance(minutes(1));
    ASSERT_TRUE(store.Use(token)) << minute;
  }
  clock.Advance(minutes(1));
  EXPECT_FALSE(store.Use(token));
  const std::string again = store.Start("ann", "a1");  // signing in again opens a new one
  EXPECT_TRUE(store.Use(again));
}

// One sign-in attempt of a scenario: the time since the previous one, who tries from where,
// whether the password is right, and whether the attempt is let in to be checked.
struct Step {
  int after_seconds;
  const char* name;
  const char* address;
  // Read only when the attempt was admitted; a right password that is refused changes nothing.
  bool right;
  bool admitted;
};

struct LimiterCase {
  const char* what;
  std::vector<Step> steps;
};

// In the third scenario five guesses fall at second 0 and tries at 20, 40 and 59 are refused; the
// one at 60 is let in, which it would not be if refusals counted. In the fourth, two right
// passwords follow four wrong ones, and one more wrong guess still fits before the lock. In the
// fifth, the guess at 64 seconds has only those at 16, 32 and 48 before it within the minute. In
// the last, the names differ only in their final character, so they share one count.
const LimiterCase kLimiterCases[] = {
    {"five guesses from one address lock it for other names too, not other addresses",
     {{0, "ann", "a", false, true},
      {1, "bob", "a", false, true},
      {1, "cy", "a", false, true},
      {1, "dee", "a", false, true},
      {1, "eve", "a", false, true},
      {1, "fay", "a", false, false},
      {0, "fay", "b", false, true}}},
    {"five guesses at one name from five addresses lock the name everywhere",
     {{0, "ann", "a", false, true},
      {0, "ann", "b", false, true},
      {0, "ann", "c", false, true},
      {0, "ann", "d", false, true},
      {0, "ann", "e", false, true},
      {0, "ann", "f", true, false},
      {0, "bob", "f", true, true}}},
    {"the lock ends a minute after the fifth counted guess, refused tries not counted",
     {{0, "ann", "a", false, true},
      {0, "ann", "b", false, true},
      {0, "ann", "c", false, true},
      {0, "ann", "d", false, true},
      {0, "ann", "e", false, true},
      {20, "ann", "f", false, false},
      {20, "ann", "g", false, false},
      {19, "ann", "h", false, false},
      {1, "ann", "own", true, true}}},
    {"a right password takes its count back",
     {{0, "ann", "a", false, true},
      {0, "ann", "a", false, true},
      {0, "ann", "a", false, true},
      {0, "ann", "a", false, true},
      {0, "ann", "a", true, true},
      {0, "ann", "a", true, true},
      {0, "ann", "a", false, true},
      {0, "ann", "a", false, false}}},
    {"guesses spread over more than a minute never lock",
     {{0, "ann", "a", false, true},
      {16, "ann", "a", false, true},
      {16, "ann", "a", false, true},
      {16, "ann", "a", false, true},
      {16, "ann", "a", false, true},
      {16, "ann", "a", false, true},
      {16, "ann", "a", false, true}}},
    {"a name longer than any supervisor's is counted by its beginning",
     {{0, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx1", "a", false, true},
      {0, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx2", "b", false, true},
      {0, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx3", "c", false, true},
      {0, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx4", "d", false, true},
      {0, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx5", "e", false, true},
      {0, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx6", "f", false, false}}},
};

TEST(LoginLimiter, CountsEachNameAndEachAddressFivePerMinute) {
  for (const LimiterCase& c : kLimiterCases) {
    SCOPED_TRACE(c.what);
    // A new clock and limiter for each scenario, so no counts carry over.
    FakeClock clock;
    LoginLimiter limiter(clock);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("attempt " + std::to_string(i + 1));
      // The step's time is the gap before the attempt, so the clock moves first.
      clock.Advance(seconds(step.after_seconds));
      const auto attempt = limiter.Admit(step.name, step.address);
      ASSERT_EQ(attempt.has_value(), step.admitted);
      // A wrong guess needs no call, because Admit has already counted it.
      if (attempt && step.right) limiter.Succeeded(*attempt);
    }
  }
}

// Checked and counted in one step: of many wrong guesses at once, five are let in.
TEST(LoginLimiter, FortyParallelGuessesLetFiveIn) {
  struct Crowd {
    const char* what;
    bool one_address;
    bool one_name;
  };
  // Forty names from forty addresses are left out, as they would reach neither limit.
  constexpr Crowd kCrowds[] = {{"one name from one address", true, true},
                               {"one name from forty addresses", false, true},
                               {"forty names from one address", true, false}};
  for (const Crowd& crowd : kCrowds) {
    SCOPED_TRACE(crowd.what);
    FakeClock clock;
    LoginLimiter limiter(clock);
    std::atomic<int> admitted{0};
    // Holds the threads back until all forty exist, so that their calls overlap as much as
    // possible.
    std::atomic<bool> go{false};
    std::vector<std::thread> guessers;
    for (int i = 0; i < 40; ++i) {
      // The index is captured by value because the loop changes it while the threads run.
      guessers.emplace_back([&, i] {
        while (!go) std::this_thread::yield();
        const std::string address =
            crowd.one_address ? "127.0.0.2" : "127.0.1." + std::to_string(i);
        const std::string name = crowd.one_name ? "ann" : "name" + std::to_string(i);
        if (limiter.Admit(name, address)) ++admitted;
      });
    }
    go = true;
    for (std::thread& t : guessers) t.join();
    EXPECT_EQ(admitted.load(), kLoginAttempts);
  }
}

TEST(LoginLimiter, SixHundredAddressesGetFiveGuessesAtOneName) {
  FakeClock clock;
  LoginLimiter limiter(clock);
  int admitted = 0;
  for (int i = 0; i < 600; ++i) {
    if (limiter.Admit("ann", "127.0." + std::to_string(i / 250) + "." + std::to_string(i % 250))) {
      ++admitted;
    }
  }
  EXPECT_EQ(admitted, kLoginAttempts);
  // The five counted guesses all fell at the same instant, so one minute clears them, and the 595
  // refused ones have not made the lock longer.
  clock.Advance(minutes(1));
  EXPECT_TRUE(limiter.Admit("ann", "127.0.0.1"));
}

TEST(SameSecret, ComparesWholeTexts) {
  EXPECT_TRUE(SameSecret("abc", "abc"));
  // A difference in the last character, a shorter text that matches as far as it goes, and an
  // empty text must each count as unequal.
  EXPECT_FALSE(SameSecret("abc", "abd"));
  EXPECT_FALSE(SameSecret("abc", "ab"));
  EXPECT_FALSE(SameSecret("", "a"));
}

}  // namespace
}  // namespace ferrow::admin::web
