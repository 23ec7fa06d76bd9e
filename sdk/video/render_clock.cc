/*
 * Reads the steady clock in seconds and runs a timed wait that a flag under the mutex can cut
 * short.
 */
#include "video/render_clock.h"

#include <chrono>

double SteadyRenderClock::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SteadyRenderClock::Wait(unsigned ms) {
  talvor::MutexLock lock(&mutex_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // A spurious wake-up leaves the flag unset, so the loop waits on toward the same deadline.
  while (!wake_pending_ && woken_.wait_until(mutex_, deadline) == std::cv_status::no_timeout) {
  }
  wake_pending_ = false;
}

void SteadyRenderClock::Wake() {
  {
    talvor::MutexLock lock(&mutex_);
    wake_pending_ = true;
  }
  woken_.notify_all();
}
