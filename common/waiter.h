// Waiting: the one way the station and the installer pause. A Waiter tells the time that
// pauses and screen updates are measured in (a monotonic clock: never set, never stepped back)
// and sleeps. The programs wait through the host (HostWaiter), the station's window through
// one that keeps its event loop running; tests give a simulated one whose sleeps pass at once
// and are recorded. The station's calendar reading (ferrow/calendar.h) is another clock: the
// wall time a punch is stamped with, which a pause does not move.
#pragma once

#include <chrono>

namespace waiting {

class Waiter {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Waiter() = default;
  virtual TimePoint Now() const = 0;
  // Returns once `duration` has passed; at once for none.
  virtual void SleepFor(std::chrono::milliseconds duration) = 0;
};

// The host's monotonic clock, and a sleep of the calling thread.
class HostWaiter final : public Waiter {
 public:
  TimePoint Now() const override;
  void SleepFor(std::chrono::milliseconds duration) override;
};

}  // namespace waiting
