// A 20 s recording fetched window by window (0 to 8 s, then the rest): every
// picture of it reaches the video render once, in order, and the controller
// goes idle after the last window.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "e2e_harness.h"

namespace {

using e2e_test::Playing;
using handshake_test::Service;

constexpr int kFps = 15;
constexpr int kRecordingMs = 20000;
constexpr int kPictures = kRecordingMs / 1000 * kFps;
constexpr uint32_t kPictureTicks = 90000 / kFps;

TEST(PlaybackTest, WindowByWindowEveryPictureOnceInOrderThenIdle) {
  e2e_test::SetUpProcess();
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  service::StreamConfig recording = service::DefaultStream("rec", talvor::StreamType::Playback);
  recording.duration_ms = kRecordingMs;
  config.streams.push_back(recording);
  config.media.fps = kFps;
  config.media.keyframe_interval_ms = 2000;
  config.media.fast = true;  // Sent as fast as the socket takes.
  Service service(config);

  // Pictures follow each other without waiting out their spacing.
  e2e_test::FastRenderClock clock;
  Playing playing;
  playing.player.playback_id = "rec";
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264, 300, &clock));
  ASSERT_TRUE(
      e2e_test::WaitFor([&] { return !playing.stream.running(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(e2e_test::WaitFor([&] { return playing.viewer.decoded() >= kPictures; },
                                std::chrono::seconds(30)))
      << playing.viewer.decoded();
  // Idle: nothing more is asked for or shown.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_FALSE(playing.stream.handshake());
  // Once the last window is in, nothing more is asked for.
  EXPECT_EQ(service.connections(), 2);
  EXPECT_EQ(playing.viewer.decoded(), kPictures);

  const std::vector<service::PullRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].start_comparison_operator, 5);  // >= 0
  EXPECT_EQ(requests[0].start_timestamp, 0);
  EXPECT_EQ(requests[0].end_comparison_operator, 6);  // <= 8000
  EXPECT_EQ(requests[0].end_timestamp, 8000);
  EXPECT_EQ(requests[1].start_comparison_operator, 3);  // > 8000
  EXPECT_EQ(requests[1].start_timestamp, 8000);
  EXPECT_EQ(requests[1].end_comparison_operator, 6);  // <= 20000, not 24000
  EXPECT_EQ(requests[1].end_timestamp, kRecordingMs);

  const std::vector<uint32_t> timestamps = playing.viewer.timestamps();
  ASSERT_EQ(timestamps.size(), static_cast<size_t>(kPictures));
  for (size_t i = 1; i < timestamps.size(); ++i) {
    ASSERT_EQ(timestamps[i] - timestamps[i - 1], kPictureTicks) << "picture " << i;
  }
  EXPECT_GE(playing.viewer.pictures(), kPictures - 2);  // Less the decoder's delay.
  EXPECT_GE(playing.viewer.presented(), kPictures - 2);

  // Buffering first, stopped once, after the last picture: not at each
  // window's end. (The simulated clock outruns the service, so the render
  // buffers again now and then.)
  ASSERT_TRUE(e2e_test::WaitFor(
      [&] { return !playing.player.states().empty() && playing.player.states().back().first == 0; },
      std::chrono::seconds(5)));
  std::vector<int> changes;
  for (const auto& [state, ms] : playing.player.states()) {
    if (changes.empty() || changes.back() != state) {
      changes.push_back(state);
    }
  }
  ASSERT_GE(changes.size(), 3u);
  EXPECT_EQ(changes.front(), 2);
  EXPECT_EQ(std::count(changes.begin(), changes.end(), 0), 1);
  playing.End();
}

}  // namespace
