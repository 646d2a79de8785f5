// A clock for tests and benchmarks: it reads what it was last set to.
#pragma once

#include "ferrow/data/calendar.h"

namespace ferrow {

class SimulatedClock : public Clock {
 public:
  explicit SimulatedClock(const ClockReading& reading = {}) : reading_(reading) {}
  void Set(const ClockReading& reading) { reading_ = reading; }
  ClockReading Now() const override { return reading_; }

 private:
  ClockReading reading_;
};

}  // namespace ferrow
