// How a recording is asked for again when a connection does not deliver its
// whole window: the same window, after the reconnection pause, never faster
// than twice a second.

#include <gtest/gtest.h>

#include <thread>

#include "e2e_harness.h"

namespace {

using e2e_test::Playing;
using handshake_test::Service;

service::ServiceConfig RecordingConfig(service::media::MediaFault fault,
                                       int64_t after_packets,
                                       int sessions) {
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  service::StreamConfig recording = service::DefaultStream("rec", talvor::StreamType::Playback);
  recording.duration_ms = 4000;
  config.streams.push_back(recording);
  config.media.fast = true;
  config.media.fault.fault = fault;
  config.media.fault.after_packets = after_packets;
  config.media.fault.sessions = sessions;
  return config;
}

// The times (ms) of the resets that precede every handshake.
std::vector<double> AttemptTimes(const handshake_test::Player& player) {
  std::vector<double> times;
  for (const auto& [kind, ms] : player.stats()) {
    if (kind == PullStream::kStatsReset) {
      times.push_back(ms);
    }
  }
  return times;
}

// The first window, 0 to 8 s, cut to the 4 s recording once the service has
// told its length.
void ExpectTheFirstWindowEachTime(const std::vector<service::PullRequest>& requests) {
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].start_comparison_operator, 5) << "request " << i;
    EXPECT_EQ(requests[i].start_timestamp, 0) << "request " << i;
    EXPECT_EQ(requests[i].end_comparison_operator, 6) << "request " << i;
    EXPECT_EQ(requests[i].end_timestamp, i == 0 ? 8000 : 4000) << "request " << i;
  }
}

// Regression: a service that closed right after its session description was
// asked again at once, about 490 times a second.
TEST(PlaybackRetryTest, AServiceClosingAfterItsDescriptionIsAskedAtMostTwiceASecond) {
  e2e_test::SetUpProcess();
  Service service(RecordingConfig(service::media::MediaFault::kCloseAfter, 0, -1));
  Playing playing;
  playing.player.playback_id = "rec";
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264));
  ASSERT_TRUE(test_support::WaitUntil([&] { return AttemptTimes(playing.player).size() >= 4; },
                                      std::chrono::seconds(10)));
  playing.End();
  const std::vector<double> times = AttemptTimes(playing.player);
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], 490) << "attempt " << i;
  }
  ExpectTheFirstWindowEachTime(service.requests());
}

// Regression: a connection that broke before its window completed made the
// next one start at 8 s, skipping the recording's beginning.
TEST(PlaybackRetryTest, AWindowCutShortIsAskedForAgainAfterThePause) {
  e2e_test::SetUpProcess();
  Service service(RecordingConfig(service::media::MediaFault::kCloseAfter, 60, 1));
  e2e_test::FastRenderClock clock;
  Playing playing(&clock);
  playing.player.playback_id = "rec";
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264, 300));
  ASSERT_TRUE(
      test_support::WaitUntil([&] { return !playing.stream.running(); }, std::chrono::seconds(20)));
  const std::vector<service::PullRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  ExpectTheFirstWindowEachTime(requests);
  const std::vector<double> times = AttemptTimes(playing.player);
  ASSERT_GE(times.size(), 2u);
  EXPECT_GE(times[1] - times[0], 490);
  playing.End();
}

}  // namespace
