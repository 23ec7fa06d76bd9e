/*
 * Each arrival overwrites the oldest slot of a ring; the margin then jumps up to the window's
 * percentile or sinks towards it by the time elapsed.
 */
#include "audio/arrival_jitter.h"

#include <algorithm>

void ArrivalJitter::Reset() {
  next_ = 0;
  count_ = 0;
  margin_ns_ = 0;
  last_arrival_ns_ = 0;
}

void ArrivalJitter::Observe(int64_t lateness_ns, int64_t arrival_ns) {
  lateness_ns_[next_] = std::max<int64_t>(0, lateness_ns);
  next_ = (next_ + 1) % kWindowFrames;
  count_ = std::min(count_ + 1, kWindowFrames);

  const int64_t target_ns = Percentile();
  if (target_ns >= margin_ns_ || count_ == 1) {
    margin_ns_ = target_ns;
  } else {
    const int64_t elapsed_ns = std::max<int64_t>(0, arrival_ns - last_arrival_ns_);
    // A 20 ms gap lowers the margin by 20 us; the 128-bit product keeps gaps beyond about 2.5
    // hours from overflowing.
    const int64_t shrink_ns = static_cast<int64_t>(static_cast<__int128>(elapsed_ns) *
                                                   kShrinkNsPerSecond / 1'000'000'000);
    margin_ns_ = std::max(target_ns, margin_ns_ - shrink_ns);
  }
  last_arrival_ns_ = arrival_ns;
}

int64_t ArrivalJitter::Percentile() {
  std::copy(lateness_ns_, lateness_ns_ + count_, scratch_);
  // The smallest value at least kCoveredPercent of the window do not exceed.
  const size_t covered = (count_ * kCoveredPercent + 99) / 100;
  // A full window of 200 gives index 195, leaving the four largest values above the margin.
  const size_t index = std::max<size_t>(covered, 1) - 1;
  std::nth_element(scratch_, scratch_ + index, scratch_ + count_);
  return scratch_[index];
}
