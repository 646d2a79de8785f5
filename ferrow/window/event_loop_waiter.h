// Waiting in the Qt station: a pause runs a nested event loop until its time is up, so that
// the window keeps painting each status text and input keeps arriving meanwhile (the next
// employee's type-ahead; the window's own filter decides what input is taken).
#pragma once

#include <chrono>

#include "common/waiter.h"

namespace ferrow {

class EventLoopWaiter final : public waiting::Waiter {
 public:
  TimePoint Now() const override;
  void SleepFor(std::chrono::milliseconds duration) override;
};

}  // namespace ferrow
