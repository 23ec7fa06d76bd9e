#include "video/render_clock.h"

#include <chrono>

double SteadyRenderClock::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SteadyRenderClock::Wait(unsigned ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  woken_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return wake_pending_; });
  wake_pending_ = false;
}

void SteadyRenderClock::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_pending_ = true;
  }
  woken_.notify_all();
}
