// A live stream from the development service over 127.0.0.1 reaches both
// renders: pictures decoded and presented, audio played through SDL's
// dummy driver, the states 2 then 1, and statistics once a second that
// name the codecs and give the picture size, frame rate and byte rate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "e2e_harness.h"

namespace {

using e2e_test::Playing;
using handshake_test::Service;

struct LiveCase {
  const char* name;
  talvor::VideoCodingFormat video;
  const char* video_suite;
  const char* video_codec;  // As the statistics name it.
  int fps;
};

void PrintTo(const LiveCase& c, std::ostream* os) {
  *os << c.name;
}

class LiveStreamTest : public testing::TestWithParam<LiveCase> {
 protected:
  void SetUp() override { e2e_test::SetUpProcess(); }
};

// The bytes a session sent, from its log line "... N packets, B bytes".
int64_t SentBytes(const std::string& line) {
  const size_t comma = line.rfind(", ");
  return comma == std::string::npos ? -1 : std::atoll(line.c_str() + comma + 2);
}

TEST_P(LiveStreamTest, ReachesBothRendersWithStatisticsEverySecond) {
  const LiveCase& c = GetParam();
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  config.streams[0].video = c.video;
  config.streams[0].video_suite = c.video_suite;
  config.media.av1_encoder = "libaom-av1";
  config.media.fps = c.fps;
  Service service(config);
  Playing playing;
  ASSERT_TRUE(playing.Start(c.video));
  constexpr size_t kUpdates = 5;
  ASSERT_TRUE(test_support::WaitUntil([&] { return playing.player.updates().size() >= kUpdates; },
                                      std::chrono::seconds(20)));
  const double stopped_ms = playing.player.ElapsedMs();
  playing.End();
  const std::string end_line = service.WaitForLog("media ", std::chrono::seconds(5));

  // States: buffering when the receive loop starts, then playing from a
  // render; the end of the loop reports stopped.
  const auto states = playing.player.states();
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(states.front().first, 2);
  EXPECT_NE(std::find_if(states.begin(), states.end(),
                         [](const auto& s) { return s.first == e2e_test::kPlaying; }),
            states.end());
  EXPECT_EQ(states.back().first, 0);

  EXPECT_GT(playing.viewer.pictures(), 2 * c.fps);
  EXPECT_GT(playing.viewer.presented(), 2 * c.fps);
  EXPECT_GT(playing.viewer.audio_frames_played(), 50);

  const auto updates = playing.player.updates();
  ASSERT_GE(updates.size(), kUpdates);
  for (size_t i = 1; i < updates.size(); ++i) {
    // One statistics wait between passes: never much less than a second; a
    // busy machine may only make it longer.
    const double gap = updates[i].second - updates[i - 1].second;
    EXPECT_GE(gap, 900) << "update " << i;
    EXPECT_LE(gap, 3000) << "update " << i;
  }
  const talvor::PlayerStats first = updates.front().first;
  double connected_ms = updates.front().second - 1000;  // At most a period before the first.
  for (const auto& [kind, ms] : playing.player.stats()) {
    if (kind == PullStream::kStatsStreams) {
      connected_ms = ms;
    }
  }
  std::vector<uint64_t> byte_rates;
  std::vector<int> frame_rates;
  // The first period may hold the start of the stream only.
  for (size_t i = 1; i < updates.size(); ++i) {
    const talvor::PlayerStats& s = updates[i].first;
    SCOPED_TRACE("update " + std::to_string(i));
    EXPECT_STREQ(s.audio_codec, "Opus");
    EXPECT_STREQ(s.video_codec, c.video_codec);
    EXPECT_EQ(s.video_width, 320);
    EXPECT_EQ(s.video_height, 240);
    frame_rates.push_back(s.video_frame_per_second);
    byte_rates.push_back(s.byte_per_second);
  }
  EXPECT_TRUE(first.has_audio_stream && first.has_video_stream);

  // The byte rate matches what the service sent over the connection's life.
  const int64_t sent = SentBytes(end_line);
  ASSERT_GT(sent, 0) << end_line;
  const double sent_per_second = static_cast<double>(sent) / ((stopped_ms - connected_ms) / 1000);
  // Medians: one period may catch a hiccup of a loaded machine.
  std::sort(frame_rates.begin(), frame_rates.end());
  // A busy machine (or a sanitizer build) may decode fewer, never more.
  EXPECT_GE(frame_rates[frame_rates.size() / 2], c.fps / 2);
  EXPECT_LE(frame_rates[frame_rates.size() / 2], c.fps * 1.2);
  std::sort(byte_rates.begin(), byte_rates.end());
  const double median = static_cast<double>(byte_rates[byte_rates.size() / 2]);
  EXPECT_NEAR(median, sent_per_second, sent_per_second * 0.25);
  // And the sent rate is at most the encoders' bitrates, 300 + 64 kbit/s,
  // give or take what rate control makes of a simple picture and the RTP
  // overhead; an encoder that cannot keep up on a busy machine sends less.
  EXPECT_LE(sent_per_second, (300000 + 64000) / 8.0 * 1.5);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs,
    LiveStreamTest,
    testing::Values(
        LiveCase{"H264", talvor::VideoCodingFormat::H264, service::kVideoSuite80, "H.264", 30},
        LiveCase{"AV1", talvor::VideoCodingFormat::AV1, service::kVideoSuite80, "AV1", 15},
        LiveCase{"UnprotectedH264", talvor::VideoCodingFormat::H264, "", "H.264", 30}),
    [](const testing::TestParamInfo<LiveCase>& info) { return info.param.name; });

// The service ends the first connection mid-stream; the player comes back
// 500 ms after its receive loop ended and plays again.
TEST(LiveReconnectTest, ReconnectsAfter500MsAndPlaysAgain) {
  e2e_test::SetUpProcess();
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  config.media.fault.fault = service::media::MediaFault::kCloseAfter;
  config.media.fault.after_packets = 120;
  config.media.fault.sessions = 1;
  Service service(config);
  Playing playing;
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264));
  int pictures_before = -1;
  ASSERT_TRUE(test_support::WaitUntil(
      [&] {
        if (pictures_before < 0 && service.connections() >= 2) {
          pictures_before = playing.viewer.pictures();
        }
        return pictures_before >= 0 && playing.viewer.pictures() > pictures_before + 30;
      },
      std::chrono::seconds(15)));
  playing.End();
  EXPECT_NE(service.WaitForLog("media fault after 120 packets", std::chrono::seconds(1)), "");

  // The loop's end (Stopped), then the reset before the next handshake.
  double ended_ms = -1;
  for (const auto& [state, ms] : playing.player.states()) {
    if (state == e2e_test::kStopped) {
      ended_ms = ms;
      break;
    }
  }
  ASSERT_GE(ended_ms, 0);
  double reset_ms = -1;
  for (const auto& [kind, ms] : playing.player.stats()) {
    if (kind == PullStream::kStatsReset && ms > ended_ms) {
      reset_ms = ms;
      break;
    }
  }
  ASSERT_GE(reset_ms, 0);
  // The 500 ms reconnection wait; a busy machine only lengthens it.
  EXPECT_GE(reset_ms - ended_ms, 450);
  EXPECT_LE(reset_ms - ended_ms, 3000);
  // Playing again: a render reported state 1 after the reconnection.
  const auto states = playing.player.states();
  EXPECT_NE(std::find_if(states.begin(), states.end(),
                         [&](const auto& s) {
                           return s.first == e2e_test::kPlaying && s.second > reset_ms;
                         }),
            states.end());
}

}  // namespace
