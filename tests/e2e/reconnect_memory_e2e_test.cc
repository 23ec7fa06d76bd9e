// Twenty reconnections to the service program, each connection ended by
// the service mid-stream: the player plays every time and its memory does
// not grow. The sanitizer builds check leaks (LSan at exit) instead of the
// resident size, which their shadow memory and quarantine blur.

#include <gtest/gtest.h>

#include <cstdio>

#include "e2e_harness.h"

namespace {

constexpr int kReconnections = 20;

int Resets(const handshake_test::Player& player) {
  int resets = 0;
  for (const auto& [kind, ms] : player.stats()) {
    resets += kind == PullStream::kStatsReset ? 1 : 0;
  }
  return resets;
}

TEST(ReconnectMemoryTest, TwentyReconnectionsPlayEachTimeWithoutGrowth) {
  e2e_test::SetUpProcess();
  e2e_test::ServiceProgram service({"--size", "320x240", "--bitrate", "300", "--keyframe-ms",
                                    "1000", "--fast", "--media-fault", "close-after:150:-1"});
  ASSERT_TRUE(service.running());
  e2e_test::Playing playing;
  // Buffer time 0: the service sends each connection's 150 packets as fast
  // as it can, and a buffer time would hold the pictures past the end of it.
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264, 0));

  int64_t resident_after_warm_up = 0;
  int pictures_at_reset = 0;
  int connections_with_pictures = 0;
  int seen_resets = 0;
  // One pass per connection: each must show pictures before the next.
  ASSERT_TRUE(test_support::WaitUntil(
      [&] {
        const int resets = Resets(playing.player);
        if (resets > seen_resets) {
          const int pictures = playing.viewer.pictures();
          connections_with_pictures += seen_resets > 0 && pictures > pictures_at_reset ? 1 : 0;
          pictures_at_reset = pictures;
          seen_resets = resets;
          if (resets == 5) {
            resident_after_warm_up = e2e_test::ResidentKib();
          }
        }
        return seen_resets > kReconnections;
      },
      std::chrono::seconds(60)))
      << "connections: " << seen_resets;
  const int64_t resident_at_end = e2e_test::ResidentKib();
  playing.End();
  EXPECT_EQ(service.Terminate(), 0);

  EXPECT_GE(connections_with_pictures, kReconnections - 1);
  std::printf("resident: %lld KiB after 4 connections, %lld KiB after %d\n",
              static_cast<long long>(resident_after_warm_up),
              static_cast<long long>(resident_at_end), kReconnections);
  if (e2e_test::kMeasureResidentSize) {
    EXPECT_LT(resident_at_end - resident_after_warm_up, 4 * 1024);
  }
}

}  // namespace
