// RenderClock: how the video render thread reads the time and waits between
// frames. The render's own clock is the steady clock with waits that a new
// frame or a stop ends early; tests substitute simulated time.

#ifndef SDK_VIDEO_RENDER_CLOCK_H_
#define SDK_VIDEO_RENDER_CLOCK_H_

#include <condition_variable>

#include "mutex.h"

class RenderClock {
 public:
  virtual ~RenderClock() = default;
  // Seconds on a steady scale; only differences are meaningful.
  virtual double Now() = 0;
  // Waits up to `ms` milliseconds; returns early when Wake() is called.
  virtual void Wait(unsigned ms) = 0;
  // Any thread: ends the wait in progress, or the next one if none is in
  // progress, so a wake-up sent just before the render waits is not lost.
  virtual void Wake() = 0;
};

// The steady clock (the same as talvor::MonotonicNanoseconds).
class SteadyRenderClock : public RenderClock {
 public:
  double Now() override;
  void Wait(unsigned ms) override EXCLUDES(mutex_);
  void Wake() override EXCLUDES(mutex_);

 private:
  talvor::Mutex mutex_;
  std::condition_variable_any woken_;  // Waits on mutex_.
  bool wake_pending_ GUARDED_BY(mutex_) = false;
};

#endif  // SDK_VIDEO_RENDER_CLOCK_H_
