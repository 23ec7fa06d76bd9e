// RenderClock: how the video render thread measures the time it spends on a
// frame and waits between frames. The render's own clock is the steady clock
// with timed waits on the render's event; tests substitute simulated time.

#ifndef SDK_VIDEO_RENDER_CLOCK_H_
#define SDK_VIDEO_RENDER_CLOCK_H_

class WaitableEvent;

class RenderClock {
 public:
  virtual ~RenderClock() = default;
  // Seconds on a steady scale; only differences are meaningful.
  virtual double Now() = 0;
  // Waits up to `ms` milliseconds; returns early when Wake() is called.
  virtual void Wait(unsigned ms) = 0;
  // Any thread: ends the wait in progress.
  virtual void Wake() = 0;
};

// The steady clock, waiting on an event that the caller owns and has created.
class EventClock : public RenderClock {
 public:
  explicit EventClock(WaitableEvent* event) : event_(event) {}
  double Now() override;
  void Wait(unsigned ms) override;
  void Wake() override;

 private:
  WaitableEvent* const event_;
};

#endif  // SDK_VIDEO_RENDER_CLOCK_H_
