/*
 * Each pause ends when a one-shot timer quits its local event loop.
 */
#include "ferrow/window/event_loop_waiter.h"

#include <QEventLoop>
#include <QTimer>

namespace ferrow {

waiting::Waiter::TimePoint EventLoopWaiter::Now() const { return std::chrono::steady_clock::now(); }

void EventLoopWaiter::SleepFor(std::chrono::milliseconds duration) {
  QEventLoop loop;
  // Armed before exec() blocks; even a zero duration fires inside the loop, so the quit takes
  // effect.
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace ferrow
