#include "audio/arrival_jitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kFrameNs = 20 * kMs;

// Feeds `lateness_ms` in turn, one 20 ms frame after another from
// `first_arrival_ns`, and returns the margin after each.
std::vector<int64_t> Feed(ArrivalJitter& jitter,
                          const std::vector<int64_t>& lateness_ms,
                          int64_t first_arrival_ns = 0) {
  std::vector<int64_t> margins;
  for (size_t i = 0; i < lateness_ms.size(); ++i) {
    const int64_t on_path_ns = first_arrival_ns + static_cast<int64_t>(i) * kFrameNs;
    jitter.Observe(lateness_ms[i] * kMs, on_path_ns + lateness_ms[i] * kMs);
    margins.push_back(jitter.margin_ns());
  }
  return margins;
}

// `count` frames of a repeating pattern of lateness.
std::vector<int64_t> Repeat(const std::vector<int64_t>& pattern, size_t count) {
  std::vector<int64_t> out;
  for (size_t i = 0; i < count; ++i) {
    out.push_back(pattern[i % pattern.size()]);
  }
  return out;
}

TEST(ArrivalJitterTest, MarginCoversTheLatenessOfAllButAFewArrivals) {
  struct Case {
    const char* name;
    std::vector<int64_t> pattern_ms;
    int64_t spike_ms;   // Two frames of the window this late instead, if not 0.
    int64_t margin_ms;  // After a whole window of the pattern.
  } cases[] = {
      {"on the fastest path", {0}, 0, 0},
      {"early stamps count as on the path", {0, -3}, 0, 0},
      {"steady jitter", {0, 2, 5, 3, 8, 1}, 0, 8},
      // One frame in ten, 10 % of the window: beyond what is left out.
      {"every tenth frame late", {1, 2, 1, 3, 2, 1, 2, 3, 1, 15}, 0, 15},
      // Two frames in 200: within the 2 % left to run dry.
      {"rare outliers", {1, 2, 3, 2}, 60, 3},
  };
  for (const Case& c : cases) {
    ArrivalJitter jitter;
    std::vector<int64_t> lateness = Repeat(c.pattern_ms, ArrivalJitter::kWindowFrames);
    if (c.spike_ms != 0) {
      lateness[ArrivalJitter::kWindowFrames / 2] = c.spike_ms;
      lateness[ArrivalJitter::kWindowFrames - 2] = c.spike_ms;
    }
    EXPECT_EQ(Feed(jitter, lateness).back(), c.margin_ms * kMs) << c.name;
  }
}

TEST(ArrivalJitterTest, GrowsAtOnceAndShrinksOneMillisecondPerSecond) {
  ArrivalJitter jitter;
  // 4 s on the fastest path, then frames 12 ms late for 4 s: the margin
  // follows once more than 2 % of the window is late.
  Feed(jitter, Repeat({0}, ArrivalJitter::kWindowFrames));
  const std::vector<int64_t> rising =
      Feed(jitter, Repeat({12}, ArrivalJitter::kWindowFrames), 4'000 * kMs);
  EXPECT_EQ(rising[3], 0);
  EXPECT_EQ(rising[4], 12 * kMs) << "grows with the fifth late frame of 200";
  EXPECT_EQ(rising.back(), 12 * kMs);

  // Back on the fastest path: the window holds none of the late frames
  // after 4 s, and the margin falls 1 ms a second from there, not at once.
  const std::vector<int64_t> falling =
      Feed(jitter, Repeat({0}, 3 * ArrivalJitter::kWindowFrames), 8'000 * kMs);
  for (size_t i = 1; i < falling.size(); ++i) {
    EXPECT_LE(falling[i - 1] - falling[i], kFrameNs / 1000 + 1) << "frame " << i;
  }
  // By the window's end it is falling; 400 frames (8 s) on, 8 ms lower.
  const size_t window_end = ArrivalJitter::kWindowFrames - 1;
  EXPECT_GT(falling[window_end], 11 * kMs);
  EXPECT_NEAR(static_cast<double>(falling[window_end] - falling[window_end + 400]), 8.0 * kMs,
              0.05 * kMs);

  jitter.Reset();
  EXPECT_EQ(jitter.margin_ns(), 0);
  EXPECT_EQ(Feed(jitter, {0}).back(), 0) << "a new connection starts without a margin";
}

}  // namespace
