#include "common/waiter.h"

#include <thread>

namespace waiting {

Waiter::TimePoint HostWaiter::Now() const { return std::chrono::steady_clock::now(); }

void HostWaiter::SleepFor(std::chrono::milliseconds duration) {
  // sleep_for resumes after a signal until the whole duration has passed.
  std::this_thread::sleep_for(duration);
}

}  // namespace waiting
