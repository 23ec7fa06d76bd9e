// Simulated time for a pull stream's waits (its stream clock): a wait longer
// than a millisecond passes at once and moves the time on by its length; the
// 1 ms polls of an idle stream take real time, so that a stopped stream does
// not spin.
#ifndef TESTS_SUPPORT_STREAM_CLOCK_H_
#define TESTS_SUPPORT_STREAM_CLOCK_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "video/render_clock.h"

namespace test_support {

class StreamClock : public RenderClock {
 public:
  double Now() override { return static_cast<double>(simulated_ms_) / 1000.0; }
  int64_t now_ms() const { return simulated_ms_; }
  void Wait(unsigned ms) override {
    if (ms <= 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    simulated_ms_ += ms;
  }
  void Wake() override {}

 private:
  // Written by the stream thread, read by the test's.
  std::atomic<int64_t> simulated_ms_{0};
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_STREAM_CLOCK_H_
