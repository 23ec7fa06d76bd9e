// MediaSchedule: when each frame of a live stream is due to leave the player.
//
// The service stamps frames with RTP timestamps on its own clock, which may
// run fast or slow against ours; the network adds a delay that varies. The
// schedule maps a timestamp to our monotonic clock by the lowest transit time
// (arrival less media time) seen over a sliding window of arrivals: the
// fastest path a frame has recently taken. A frame is due at the moment it
// would have arrived on that path, plus the buffer time. So a frame that
// arrives late is due at once, frames that arrive together are spaced by
// their timestamps, jitter up to the buffer time is absorbed, and because the
// window slides, a clock skew moves the estimate with it instead of making
// the delay creep (a slow service clock leaves the estimate behind by at most
// the window times the skew, a constant).
//
// Audio and video each keep their own schedule: their timestamps share no
// origin, but a service that sends both of one media time together gives
// them the same transit, so the frames of one media time are due together.
//
// One thread only (the render that owns it); no allocation, no lock.

#ifndef SDK_MEDIA_SCHEDULE_H_
#define SDK_MEDIA_SCHEDULE_H_

#include <cstddef>
#include <cstdint>

class MediaSchedule {
 public:
  // Arrivals older than this (behind the newest) leave the estimate.
  static constexpr int64_t kWindowNs = 2'000'000'000;

  explicit MediaSchedule(int clock_rate_hz);

  // Forgets every arrival (a new connection).
  void Reset();
  bool empty() const { return count_ == 0; }

  // Takes one frame's arrival into the estimate; frames in stream order.
  void Observe(uint32_t rtp_timestamp, int64_t arrival_ns);

  // When `rtp_timestamp` is due, `buffer_ns` after it would have arrived on
  // the fastest recent path. With nothing observed yet: `arrival_ns` plus the
  // buffer. `arrival_ns` also bounds the estimate for a frame not yet
  // observed: one that came faster than any before is due on its own path.
  int64_t DueTime(uint32_t rtp_timestamp, int64_t arrival_ns, int64_t buffer_ns) const;

 private:
  static constexpr size_t kCapacity = 256;

  struct Sample {
    int64_t arrival_ns;
    int64_t transit_ns;
  };

  // Media time of `rtp_timestamp` in nanoseconds from the first frame
  // observed, unwrapped around the latest one.
  int64_t MediaNanoseconds(uint32_t rtp_timestamp) const;
  const Sample& at(size_t i) const { return samples_[(first_ + i) % kCapacity]; }

  const int clock_rate_hz_;
  bool started_ = false;
  uint32_t last_rtp_ = 0;
  int64_t last_ticks_ = 0;  // Unwrapped ticks of last_rtp_ from the first frame.
  // The window's candidates for its minimum, oldest first, transit rising:
  // an arrival with a lower transit makes every earlier one irrelevant.
  Sample samples_[kCapacity] = {};
  size_t first_ = 0;
  size_t count_ = 0;
};

#endif  // SDK_MEDIA_SCHEDULE_H_
