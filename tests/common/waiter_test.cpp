// The host's waiter really waits (at least as long as asked: the only bound a busy machine
// keeps), and the tests' simulated one keeps what was asked of it without waiting.
#include "common/waiter.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/simulated_waiter.h"

namespace waiting {
namespace {

using std::chrono::milliseconds;

TEST(HostWaiter, SleepsAtLeastTheDurationOnTheMonotonicClock) {
  HostWaiter waiter;
  const Waiter::TimePoint before = waiter.Now();
  waiter.SleepFor(milliseconds(20));
  const Waiter::TimePoint after = waiter.Now();
  EXPECT_GE(after - before, milliseconds(20));
  waiter.SleepFor(milliseconds(0));
  EXPECT_GE(waiter.Now(), after);
}

TEST(SimulatedWaiter, SleepsPassAtOnceAndAreKeptInOrder) {
  SimulatedWaiter waiter;
  const Waiter::TimePoint start = waiter.Now();
  std::vector<Waiter::TimePoint> seen_during;
  waiter.OnSleep([&](milliseconds) { seen_during.push_back(waiter.Now()); });
  waiter.SleepFor(milliseconds(1500));
  waiter.Advance(milliseconds(7));  // work, not a sleep
  waiter.SleepFor(milliseconds(2000));
  EXPECT_EQ(waiter.Sleeps(), (std::vector<milliseconds>{milliseconds(1500), milliseconds(2000)}));
  EXPECT_EQ(waiter.Slept(), milliseconds(3500));
  EXPECT_EQ(waiter.Now() - start, milliseconds(3507));
  // Observers see the moment a sleep begins.
  EXPECT_EQ(seen_during, (std::vector<Waiter::TimePoint>{start, start + milliseconds(1507)}));
}

}  // namespace
}  // namespace waiting
