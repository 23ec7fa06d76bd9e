/*
 * Keeps a sliding-window minimum of transit times in a ring and adds it to a frame's unwrapped
 * media time to find when the frame is due. Observe advances the unwrapping reference and
 * maintains the ring; DueTime only reads them.
 */
#include "media_schedule.h"

#include <algorithm>

MediaSchedule::MediaSchedule(int clock_rate_hz) : clock_rate_hz_(clock_rate_hz) {}

void MediaSchedule::Reset() {
  started_ = false;
  last_rtp_ = 0;
  last_ticks_ = 0;
  first_ = 0;
  count_ = 0;
}

int64_t MediaSchedule::MediaNanoseconds(uint32_t rtp_timestamp) const {
  // A signed step from the latest frame reads a wrap of the 32-bit clock as
  // the small step it is.
  const int64_t ticks = last_ticks_ + static_cast<int32_t>(rtp_timestamp - last_rtp_);
  // The product needs 128 bits: at 90 kHz, 64 bits would overflow after about 28 hours.
  return static_cast<int64_t>(static_cast<__int128>(ticks) * 1'000'000'000 / clock_rate_hz_);
}

void MediaSchedule::Observe(uint32_t rtp_timestamp, int64_t arrival_ns) {
  if (!started_) {
    started_ = true;
    last_rtp_ = rtp_timestamp;
    last_ticks_ = 0;
  }
  const int64_t media_ns = MediaNanoseconds(rtp_timestamp);
  last_ticks_ += static_cast<int32_t>(rtp_timestamp - last_rtp_);
  last_rtp_ = rtp_timestamp;

  const Sample sample = {arrival_ns, arrival_ns - media_ns};
  // Transits 5, 7, 9 followed by 6 become 5, 6, so the front stays the minimum.
  while (count_ > 0 && at(count_ - 1).transit_ns >= sample.transit_ns) {
    --count_;
  }
  while (count_ > 0 && at(0).arrival_ns < arrival_ns - kWindowNs) {
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }
  if (count_ == kCapacity) {
    // More candidates than fit: the window is shorter for a while.
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }
  samples_[(first_ + count_) % kCapacity] = sample;
  ++count_;
}

int64_t MediaSchedule::DueTime(uint32_t rtp_timestamp,
                               int64_t arrival_ns,
                               int64_t buffer_ns) const {
  if (count_ == 0) {
    return arrival_ns + buffer_ns;
  }
  const int64_t media_ns = MediaNanoseconds(rtp_timestamp);
  // A frame faster than the window's best uses its own transit.
  const int64_t transit_ns = std::min(at(0).transit_ns, arrival_ns - media_ns);
  return media_ns + transit_ns + buffer_ns;
}
