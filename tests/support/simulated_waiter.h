// A waiter for tests and benchmarks: its time stands still but for sleeps and Advance, a sleep
// passes at once, and every sleep asked for is kept, so that a test sees how long the program
// waited without waiting. Observers run at each sleep, before the time moves on: what happens
// meanwhile (another station punching, a log of what the user saw).
#pragma once

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "common/waiter.h"

namespace waiting {

class SimulatedWaiter : public Waiter {
 public:
  using Observer = std::function<void(std::chrono::milliseconds duration)>;

  TimePoint Now() const override { return TimePoint(now_); }
  void SleepFor(std::chrono::milliseconds duration) override;

  // Moves the time on without a sleep: work that takes its time.
  void Advance(std::chrono::milliseconds duration) { now_ += duration; }
  void OnSleep(Observer observer) { observers_.push_back(std::move(observer)); }

  // Every sleep in order, and their sum.
  const std::vector<std::chrono::milliseconds>& Sleeps() const { return sleeps_; }
  std::chrono::milliseconds Slept() const;
  void ClearSleeps() { sleeps_.clear(); }

 private:
  std::chrono::steady_clock::duration now_{0};
  std::vector<std::chrono::milliseconds> sleeps_;
  std::vector<Observer> observers_;
};

}  // namespace waiting
