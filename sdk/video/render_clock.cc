#include "video/render_clock.h"

#include <chrono>

#include "waitable_event_posix.h"

double EventClock::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void EventClock::Wait(unsigned ms) {
  event_->TimeWait(ms);
}

void EventClock::Wake() {
  event_->Signal();
}
