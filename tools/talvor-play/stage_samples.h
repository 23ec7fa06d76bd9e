// StageSamples: the durations of one timeline stage, kept for its median and
// 99th percentile at exit. The first `capacity` samples are all kept; after
// that each new one takes the place of a kept one at random with the chance
// capacity / seen (reservoir sampling), so the kept ones stay a uniform
// sample of the whole run and memory stays bounded however long it plays.
// Not synchronised: talvor-play adds and reads on its main thread.

#ifndef TOOLS_TALVOR_PLAY_STAGE_SAMPLES_H_
#define TOOLS_TALVOR_PLAY_STAGE_SAMPLES_H_

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace play {

class StageSamples {
 public:
  // 4096 samples, 32 KB a stage: exact for two minutes of 30 fps pictures,
  // after which a long run's memory stays flat and a 99th percentile is
  // within about 0.3 of a percentile.
  static constexpr size_t kDefaultCapacity = 4096;

  explicit StageSamples(size_t capacity = kDefaultCapacity) : capacity_(capacity) {
    values_.reserve(capacity_);
  }

  void Add(double value);
  bool empty() const { return values_.empty(); }
  uint64_t seen() const { return seen_; }
  size_t kept() const { return values_.size(); }
  // The kept sample at `fraction` (0..1) of their sorted order; not empty().
  double Percentile(double fraction) const;

 private:
  size_t capacity_;
  uint64_t seen_ = 0;
  std::vector<double> values_;
  std::minstd_rand random_;  // Default seed: a run's summary is repeatable.
};

}  // namespace play

#endif  // TOOLS_TALVOR_PLAY_STAGE_SAMPLES_H_
