// talvor-play's per-stage samples: exact while they fit, a bounded uniform
// sample of the whole run after.

#include <gtest/gtest.h>

#include <cmath>

#include "stage_samples.h"

namespace {

using play::StageSamples;

TEST(StageSamplesTest, WhileTheyFitEverySampleCounts) {
  StageSamples samples(8);
  EXPECT_TRUE(samples.empty());
  for (double value : {5.0, 1.0, 4.0, 2.0, 3.0}) {
    samples.Add(value);
  }
  EXPECT_EQ(samples.kept(), 5u);
  EXPECT_DOUBLE_EQ(samples.Percentile(0.0), 1.0);
  EXPECT_DOUBLE_EQ(samples.Percentile(0.5), 3.0);
  EXPECT_DOUBLE_EQ(samples.Percentile(1.0), 5.0);
}

// A long run keeps no more than the capacity, and what it keeps still
// stands for the whole run: values rising over it put the median near the
// middle, not at the start (kept first) or the end (kept last).
TEST(StageSamplesTest, ALongRunKeepsABoundedSampleOfAllOfIt) {
  constexpr int kCapacity = 1000;
  constexpr int kCount = 100000;
  StageSamples samples(kCapacity);
  for (int i = 0; i < kCount; ++i) {
    samples.Add(i);
  }
  EXPECT_EQ(samples.seen(), static_cast<uint64_t>(kCount));
  EXPECT_EQ(samples.kept(), static_cast<size_t>(kCapacity));
  EXPECT_NEAR(samples.Percentile(0.5), kCount / 2, kCount / 20);
  EXPECT_NEAR(samples.Percentile(0.99), kCount * 0.99, kCount / 50);
}

}  // namespace
