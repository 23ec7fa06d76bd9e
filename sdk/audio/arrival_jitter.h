// ArrivalJitter: how late live sound frames arrive against their schedule's
// estimate (the fastest recent path, see MediaSchedule), as a margin the
// sound waits beyond its due time so that the device still finds the frame
// it needs when one comes late. It is a high percentile of the lateness of
// the recent arrivals: it grows at once with them and shrinks slowly, so a
// burst of late frames is not forgotten the moment it ends. A few outliers
// beyond the percentile are left to the device running dry: waiting for
// them would cost every frame their delay.
//
// One thread only (the device callback thread); no allocation, no lock.

#ifndef SDK_AUDIO_ARRIVAL_JITTER_H_
#define SDK_AUDIO_ARRIVAL_JITTER_H_

#include <cstddef>
#include <cstdint>

class ArrivalJitter {
 public:
  // Arrivals kept: 4 s of 20 ms frames.
  static constexpr size_t kWindowFrames = 200;
  // The share of the window the margin covers, in percent.
  static constexpr int kCoveredPercent = 98;
  // How fast the margin falls towards a lower percentile: 1 ms per second.
  static constexpr int64_t kShrinkNsPerSecond = 1'000'000;

  // Forgets every arrival (a new connection).
  void Reset();

  // One frame arrived at `arrival_ns`, `lateness_ns` after the schedule's
  // estimate of its arrival (0 for a frame on the fastest path); frames in
  // arrival order.
  void Observe(int64_t lateness_ns, int64_t arrival_ns);

  // The lateness the margin covers: 0 before any arrival.
  int64_t margin_ns() const { return margin_ns_; }

 private:
  // The window's percentile, from a copy of it.
  int64_t Percentile();

  int64_t lateness_ns_[kWindowFrames] = {};
  int64_t scratch_[kWindowFrames] = {};
  size_t next_ = 0;
  size_t count_ = 0;
  int64_t margin_ns_ = 0;
  int64_t last_arrival_ns_ = 0;
};

#endif  // SDK_AUDIO_ARRIVAL_JITTER_H_
