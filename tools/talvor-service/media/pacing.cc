/*
 * Provides the real clock and the stop signal a session waits on. Waits sleep on the signal's
 * condition variable until a steady-clock deadline, so one Stop ends them early, and the signal
 * stays stopped afterwards.
 */
#include "media/pacing.h"

#include <chrono>

namespace service::media {
namespace {

class SystemClock : public Clock {
 public:
  int64_t NowUs() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  int64_t EpochMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  bool WaitUntil(int64_t due_us, StopSignal* stop) override {
    return stop->WaitUntilSteadyUs(due_us);
  }
};

}  // namespace

void StopSignal::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Set under the mutex: otherwise a waiter that had just checked the flag but not yet slept would
  // miss the notification.
  stopped_.store(true, std::memory_order_release);
  woken_.notify_all();
}

bool StopSignal::WaitUntilSteadyUs(int64_t due_us) {
  const std::chrono::steady_clock::time_point due{std::chrono::microseconds(due_us)};
  std::unique_lock<std::mutex> lock(mutex_);
  // wait_until returns the predicate's value, so a stop wins even when the deadline has already
  // passed.
  return !woken_.wait_until(lock, due, [this] { return stopped(); });
}

Clock* RealClock() {
  static SystemClock clock;
  return &clock;
}

}  // namespace service::media
