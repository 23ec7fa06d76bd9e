// The live schedule's clock estimate: a service clock that runs fast or slow
// does not make the delay creep, jitter does not move it, and a lasting
// change of the path is taken up once it has filled the window. Pure
// arithmetic on simulated arrivals: no threads, no waiting.

#include "media_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

namespace {

constexpr int kVideoRate = 90000;
constexpr int64_t kFrameNs = 1'000'000'000 / 30;
constexpr int64_t kNsPerMs = 1'000'000;

struct SkewCase {
  const char* name;
  double skew_ppm;    // How much faster the service's clock runs than ours.
  int64_t jitter_ms;  // Extra network delay, uniform in [0, jitter].
  int64_t buffer_ms;
};

void PrintTo(const SkewCase& c, std::ostream* os) {
  *os << c.name;
}

class ScheduleSkewTest : public testing::TestWithParam<SkewCase> {};

// Ten minutes of 30 fps frames, sent on the service's clock: the time from a
// frame's sending to its due time stays at the buffer time (less at most the
// jitter and the window times the skew), the same in the last minute as in
// the first.
TEST_P(ScheduleSkewTest, DelayDoesNotCreepOverTenMinutes) {
  const SkewCase& c = GetParam();
  MediaSchedule schedule(kVideoRate);
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> jitter(0, c.jitter_ms * kNsPerMs);
  const int64_t origin_ns = 5'000'000'000;  // Our clock at the first frame's sending.
  const uint32_t first_rtp = 0xFFF00000;    // Wraps within the run.
  constexpr int kFrames = 10 * 60 * 30;
  int64_t lowest_first_minute = INT64_MAX, highest_first_minute = INT64_MIN;
  int64_t lowest_last_minute = INT64_MAX, highest_last_minute = INT64_MIN;
  for (int i = 0; i < kFrames; ++i) {
    // Frame i is captured and sent at i frame intervals of the service's
    // clock; its timestamp counts 3000 ticks a frame on that clock.
    const int64_t sent_ns = origin_ns + static_cast<int64_t>(static_cast<double>(i * kFrameNs) /
                                                             (1 + c.skew_ppm * 1e-6));
    const uint32_t rtp = first_rtp + static_cast<uint32_t>(i) * 3000u;
    const int64_t arrival_ns = sent_ns + 1 * kNsPerMs + jitter(random);
    schedule.Observe(rtp, arrival_ns);
    const int64_t delay_ns = schedule.DueTime(rtp, arrival_ns, c.buffer_ms * kNsPerMs) - sent_ns;
    if (i >= 30 * 10 && i < 30 * 70) {  // The first minute, once the window is full.
      lowest_first_minute = std::min(lowest_first_minute, delay_ns);
      highest_first_minute = std::max(highest_first_minute, delay_ns);
    }
    if (i >= kFrames - 30 * 60) {
      lowest_last_minute = std::min(lowest_last_minute, delay_ns);
      highest_last_minute = std::max(highest_last_minute, delay_ns);
    }
  }
  // Creep: less than 1 ms a minute, so under 10 ms over the ten.
  EXPECT_LT(std::abs(lowest_last_minute - lowest_first_minute), 10 * kNsPerMs);
  EXPECT_LT(std::abs(highest_last_minute - highest_first_minute), 10 * kNsPerMs);
  // Near the buffer time throughout: the network's fixed 1 ms, the window
  // times the skew (1 ms), and the least jitter of a window's frames (a
  // quarter of the jitter is far beyond what 60 draws leave).
  const int64_t target_ns = (c.buffer_ms + 1) * kNsPerMs;
  EXPECT_LE(highest_last_minute, target_ns + 2 * kNsPerMs + c.jitter_ms * kNsPerMs / 4);
  EXPECT_GE(lowest_last_minute, target_ns - 2 * kNsPerMs);
}

const SkewCase kSkewCases[] = {
    {"service_500_ppm_fast", 500, 0, 0},
    {"service_500_ppm_slow", -500, 0, 0},
    {"service_500_ppm_fast_with_jitter_buffer_200", 500, 30, 200},
    {"service_500_ppm_slow_with_jitter_buffer_200", -500, 30, 200},
    {"same_clock_buffer_1000", 0, 5, 1000},
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         ScheduleSkewTest,
                         testing::ValuesIn(kSkewCases),
                         [](const testing::TestParamInfo<SkewCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(MediaScheduleTest, LateFrameIsDueAtOnceEarlyOneAfterTheBufferTime) {
  MediaSchedule schedule(kVideoRate);
  EXPECT_TRUE(schedule.empty());
  // Nothing observed: due a buffer time after its arrival.
  EXPECT_EQ(schedule.DueTime(1000, 7 * kNsPerMs, 50 * kNsPerMs), 57 * kNsPerMs);
  for (int i = 0; i < 10; ++i) {
    schedule.Observe(3000 * i, i * kFrameNs);
  }
  // Frame 10 held 100 ms on the way: due when it should have come.
  const int64_t on_path_ns = 10 * kFrameNs;
  schedule.Observe(30000, on_path_ns + 100 * kNsPerMs);
  EXPECT_EQ(schedule.DueTime(30000, on_path_ns + 100 * kNsPerMs, 0), on_path_ns);
  EXPECT_EQ(schedule.DueTime(30000, on_path_ns + 100 * kNsPerMs, 200 * kNsPerMs),
            on_path_ns + 200 * kNsPerMs);
  // Frame 11, not observed yet, came 10 ms faster than any before: due on
  // its own path.
  EXPECT_EQ(schedule.DueTime(33000, 11 * kFrameNs - 10 * kNsPerMs, 0),
            11 * kFrameNs - 10 * kNsPerMs);
  schedule.Reset();
  EXPECT_TRUE(schedule.empty());
}

// A path that becomes 300 ms slower for good: once the window has passed,
// frames are due a buffer time after their arrival again, not all late.
TEST(MediaScheduleTest, LastingSlowerPathIsTakenUpAfterTheWindow) {
  MediaSchedule schedule(kVideoRate);
  int i = 0;
  for (; i < 30; ++i) {
    schedule.Observe(3000 * i, i * kFrameNs);
  }
  const int64_t slower_ns = 300 * kNsPerMs;
  const int end = i + static_cast<int>(MediaSchedule::kWindowNs / kFrameNs) + 2;
  for (; i < end; ++i) {
    schedule.Observe(3000 * i, i * kFrameNs + slower_ns);
  }
  // (Within the rounding of a frame interval to whole nanoseconds.) A frame
  // that arrives much later still is due on the slower path, which is now
  // the fastest in the window.
  EXPECT_NEAR(schedule.DueTime(3000 * i, i * kFrameNs + slower_ns, 0), i * kFrameNs + slower_ns,
              1000);
  EXPECT_NEAR(schedule.DueTime(3000 * i, i * kFrameNs + 10 * slower_ns, 0),
              i * kFrameNs + slower_ns, 1000);
}

}  // namespace
