/*
 * Keeps a bounded random sample of durations and reads percentiles from a sorted copy, so reading
 * leaves the kept order alone.
 */
#include "stage_samples.h"

#include <algorithm>

namespace play {

void StageSamples::Add(double value) {
  ++seen_;
  if (values_.size() < capacity_) {
    values_.push_back(value);
    return;
  }
  std::uniform_int_distribution<uint64_t> slot(0, seen_ - 1);
  const uint64_t chosen = slot(random_);
  if (chosen < capacity_) {
    values_[chosen] = value;
  }
}

double StageSamples::Percentile(double fraction) const {
  std::vector<double> sorted = values_;
  std::sort(sorted.begin(), sorted.end());
  // Nearest rank: with 5 kept values, 0.5 gives 0.5 * 4 + 0.5 = 2.5, cut to index 2, the middle
  // one.
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace play
