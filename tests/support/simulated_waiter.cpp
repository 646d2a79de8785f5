/*
 * Records each sleep, then runs the observers, and only then moves the time, so Now() in an
 * observer gives the sleep's start.
 */
#include "tests/support/simulated_waiter.h"

#include <numeric>

namespace waiting {

void SimulatedWaiter::SleepFor(std::chrono::milliseconds duration) {
  sleeps_.push_back(duration);
  for (const Observer& observer : observers_) observer(duration);
  now_ += duration;
}

std::chrono::milliseconds SimulatedWaiter::Slept() const {
  return std::accumulate(sleeps_.begin(), sleeps_.end(), std::chrono::milliseconds(0));
}

}  // namespace waiting
