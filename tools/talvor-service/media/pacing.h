// Time for the session: a stop signal that wakes every wait at once, and a
// clock the session paces by (real, or driven by a test).

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_PACING_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_PACING_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace service::media {

class StopSignal {
 public:
  // Any thread. Wakes every WaitFor/WaitUntil at once.
  void Stop();
  bool stopped() const { return stopped_.load(std::memory_order_acquire); }
  // Waits until the steady clock reaches `due_us` (its microseconds) or a
  // stop; false when stopped.
  bool WaitUntilSteadyUs(int64_t due_us);

 private:
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::condition_variable woken_;  // Signalled by Stop under mutex_.
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic microseconds.
  virtual int64_t NowUs() = 0;
  // Wall clock, milliseconds since the Unix epoch (send log, picture clock).
  virtual int64_t EpochMs() = 0;
  // Until NowUs() >= due_us; false when `stop` fired first.
  virtual bool WaitUntil(int64_t due_us, StopSignal* stop) = 0;
};

// steady_clock and system_clock; waits are woken by the stop signal.
Clock* RealClock();

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_PACING_H_
