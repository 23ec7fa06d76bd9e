// SimulatedClock: simulated time for the video render thread. The render's
// waits block until the test lets enough simulated time pass; the test moves
// time one millisecond at a time and only while the render thread is waiting,
// so every step of the render happens at a known simulated moment. A reading
// cost makes the render's own work take simulated time (a slow decoder).

#ifndef TESTS_RENDER_SIMULATED_CLOCK_H_
#define TESTS_RENDER_SIMULATED_CLOCK_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "video/render_clock.h"

class SimulatedClock : public RenderClock {
 public:
  double Now() override {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ms_ += read_cost_ms_;
    return static_cast<double>(now_ms_) / 1000.0;
  }

  // Every Now() from here on first lets `ms` pass: the render's steps
  // between two readings (a decode among them) take that long. Tests read
  // the time with now_ms(), which costs nothing.
  void set_read_cost_ms(unsigned ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    read_cost_ms_ = ms;
  }

  void Wait(unsigned ms) override {
    std::unique_lock<std::mutex> lock(mutex_);
    waits_.push_back(ms);
    deadline_ms_ = now_ms_ + ms;
    waiting_ = true;
    changed_.notify_all();
    // The real-time bound only keeps a broken test from hanging.
    changed_.wait_for(lock, kGuard, [this] { return now_ms_ >= deadline_ms_ || woken_; });
    woken_ = false;
    waiting_ = false;
    changed_.notify_all();
  }

  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    changed_.notify_all();
  }

  // Render thread: the work in hand takes `ms` of simulated time.
  void Spend(unsigned ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ms_ += ms;
  }

  // Test thread: lets `ms` of simulated time pass.
  void RunFor(unsigned ms) {
    for (unsigned i = 0; i < ms; ++i) {
      Settle();
      std::lock_guard<std::mutex> lock(mutex_);
      ++now_ms_;
      changed_.notify_all();
    }
    Settle();
  }

  // Test thread: blocks until the render thread waits for a moment still to
  // come, with no wake-up pending, so that nothing happens until time moves on.
  void Settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kGuard,
                      [this] { return waiting_ && deadline_ms_ > now_ms_ && !woken_; });
  }

  // The lengths of the waits asked for since the last call.
  std::vector<unsigned> TakeWaits() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<unsigned> waits;
    waits.swap(waits_);
    return waits;
  }

  int64_t now_ms() {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_ms_;
  }

 private:
  static constexpr std::chrono::seconds kGuard{10};

  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t now_ms_ = 1000;        // Guarded by mutex_.
  int64_t deadline_ms_ = 0;      // Guarded by mutex_.
  bool waiting_ = false;         // Guarded by mutex_.
  bool woken_ = false;           // Guarded by mutex_.
  unsigned read_cost_ms_ = 0;    // Guarded by mutex_.
  std::vector<unsigned> waits_;  // Guarded by mutex_.
};

#endif  // TESTS_RENDER_SIMULATED_CLOCK_H_
