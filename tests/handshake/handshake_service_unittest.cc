// The real handshake between PullStream and the development service over
// 127.0.0.1: success, every failure row that a service (or its absence) can
// produce, the retry timing and the statistics callbacks.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "audio/audio_render.h"
#include "globals.h"
#include "handshake_harness.h"
#include "pull_stream.h"
#include "video/video_render.h"

namespace {

using handshake_test::Player;
using handshake_test::Service;
using service::Fault;

class HandshakeTest : public ::testing::Test {
 protected:
  void SetUp() override { handshake_test::InitSrtpOnce(); }

  // A controller whose threads idle (running is never set), so the test
  // thread can run the handshake itself; its waits are on `stream_clock`
  // when one is given.
  std::unique_ptr<PullStream> NewStream(Player* player, RenderClock* stream_clock = nullptr) {
    auto stream = std::make_unique<PullStream>(nullptr, stream_clock);
    player->Attach(stream.get());
    EXPECT_TRUE(stream->Init());
    return stream;
  }

  // Waits up to 3 s for a service log line holding `text`.
  static bool WaitForLog(const Service& service, const std::string& text) {
    return !service.WaitForLog(text, std::chrono::seconds(3)).empty();
  }
};

struct FailureRow {
  const char* name;
  Fault fault;
  int64_t close_after_bytes;
  std::function<void(Player*)> tweak;
  int result;
  const char* service_log;  // Text of the service's line for the connection.
};

TEST_F(HandshakeTest, EveryReachableFailureRowGivesItsResult) {
  const FailureRow rows[] = {
      {"error reply", Fault::kError, 0, nullptr, 0, "result=fault error 500"},
      {"reply above 8192 bytes", Fault::kReplyTooLong, 0, nullptr, 0, "fault reply-too-long"},
      {"reply with UTF-8", Fault::kNonAscii, 0, nullptr, 0, "fault non-ascii"},
      {"reply not JSON", Fault::kReplyNotJson, 0, nullptr, 0, "fault reply-not-json"},
      {"second message above 8192", Fault::kSdpTooLong, 0, nullptr, 0, "fault sdp-too-long"},
      {"second message not JSON", Fault::kSdpNotJson, 0, nullptr, 0, "fault sdp-not-json"},
      {"closed inside a length", Fault::kCloseAfter, 2, nullptr, 0, "fault close-after"},
      {"closed inside the reply", Fault::kCloseAfter, 40, nullptr, 0, "fault close-after"},
      {"service stalls", Fault::kStall, 0, nullptr, 0, "fault stall"},
      {"unknown stream", Fault::kNone, 0, [](Player* p) { p->stream_id = "nosuch"; }, 0,
       "stream=nosuch result=refused 404 Stream not found"},
      {"unknown application key", Fault::kNone, 0,
       [](Player* p) { p->application_key = "NotAKnownKey"; }, 0,
       "refused 401 Unknown application key"},
      {"signed for another platform", Fault::kNone, 0, [](Player* p) { p->platform = "macOS"; }, 0,
       "refused 403 Signature mismatch"},
      {"key that JSON would have to escape", Fault::kNone, 0,
       [](Player* p) { p->application_key = "Gk\"}"; }, 0, "closed before a request"},
      {"empty user data", Fault::kNone, 0, [](Player* p) { p->empty_user_data = true; }, 0,
       "closed before a request"},
      // No description: nothing to receive, so no success (the retry runs).
      {"second message without sdp", Fault::kNoSdp, 0, nullptr, 0, "fault no-sdp"},
      {"success", Fault::kNone, 0, nullptr, 1, "stream=demo result=ok"},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    service::ServiceConfig config = Service::Config();
    config.fault.fault = row.fault;
    config.fault.close_after_bytes = row.close_after_bytes;
    Service service(config);
    Player player;
    if (row.tweak) {
      row.tweak(&player);
    }
    std::unique_ptr<PullStream> stream = NewStream(&player);
    EXPECT_EQ(stream->DoHandshake(), row.result);
    // Only a handshake that succeeds announces the streams.
    EXPECT_EQ(player.announced().has_video_stream, row.result == 1);
    stream->Stop();
    EXPECT_TRUE(WaitForLog(service, row.service_log));
    stream->UnInit();
  }
}

TEST_F(HandshakeTest, FailuresBeforeSendingGiveMinusOne) {
  Service service(Service::Config());
  const std::pair<const char*, std::function<void(PullStream*)>> missing_callbacks[] = {
      {"no key callback", [](PullStream* s) { s->set_key_callback(nullptr); }},
      {"no user data callback", [](PullStream* s) { s->set_user_data_callback(nullptr); }},
  };
  for (const auto& [name, unset] : missing_callbacks) {
    SCOPED_TRACE(name);
    Player player;
    PullStream stream;
    player.Attach(&stream);
    unset(&stream);
    ASSERT_TRUE(stream.Init());
    EXPECT_EQ(stream.DoHandshake(), -1);
    stream.UnInit();
  }
  EXPECT_EQ(service.connections(), 0);  // Neither connected.
  {
    SCOPED_TRACE("end of the recording");
    Player player;
    player.playback_id = "rec1";
    std::unique_ptr<PullStream> stream = NewStream(&player);
    ASSERT_TRUE(stream->ParseSdp("a=type:playback\r\na=duration:4000\r\n"));
    ASSERT_TRUE(stream->SetPlaybackParam());  // The only window: 0 to 4 s.
    stream->AdvancePlaybackWindow();
    EXPECT_EQ(stream->DoHandshake(), -1);
    EXPECT_FALSE(stream->running());
    stream->UnInit();
  }
  {
    SCOPED_TRACE("nothing listens");
    uint16_t closed_port = 0;
    {
      Service gone(Service::Config());
      closed_port = talvor::ServicePort();
    }
    talvor::SetServicePort(closed_port);
    Player player;
    std::unique_ptr<PullStream> stream = NewStream(&player);
    EXPECT_EQ(stream->DoHandshake(), -1);
    stream->UnInit();
  }
}

// What the service announced reaches the video render and the statistics.
// Its keys, SSRCs, payload types, suites and join indexes open its packets,
// so both channels play: the recorded session replayed through a loopback
// peer and every end-to-end test play them.
TEST_F(HandshakeTest, SuccessSetsUpTableRenderAndStatistics) {
  Service service(Service::Config());
  Player player;
  std::unique_ptr<PullStream> stream = NewStream(&player);
  ASSERT_EQ(stream->DoHandshake(), 1);
  ASSERT_TRUE(service.WaitForSessions(1, std::chrono::seconds(5)));
  ASSERT_EQ(service.sessions().size(), 1u);
  const service::SessionDescription description = service.sessions()[0];
  ASSERT_EQ(description.media.size(), 2u);

  EXPECT_TRUE(stream->has_audio());
  EXPECT_TRUE(stream->has_video());

  // The parameter sets of the service's encoder reach the video render.
  const VideoRender* video = stream->video_render();
  ASSERT_GT(video->sps_size(), 4);
  EXPECT_EQ(video->sps()[0] & 0x1F, 7);
  ASSERT_GT(video->pps_size(), 0);
  EXPECT_EQ(video->pps()[0] & 0x1F, 8);

  const talvor::PlayerStats announced = player.announced();
  EXPECT_TRUE(announced.has_audio_stream);
  EXPECT_TRUE(announced.has_video_stream);
  EXPECT_STREQ(announced.audio_codec, "Opus");
  EXPECT_EQ(announced.audio_sample_rate, 48000);
  EXPECT_EQ(announced.audio_channel, 2);
  EXPECT_STREQ(announced.video_codec, "H.264");
  stream->Stop();
  stream->UnInit();
}

struct ShapeRow {
  const char* name;
  std::function<void(service::StreamConfig*)> shape;
  std::function<void(const PullStream&, const Player&)> check;
};

TEST_F(HandshakeTest, StreamShapesReachTheController) {
  const ShapeRow rows[] = {
      {"AV1 video", [](service::StreamConfig* s) { s->video = talvor::VideoCodingFormat::AV1; },
       [](const PullStream& p, const Player& player) {
         EXPECT_STREQ(player.announced().video_codec, "AV1");
         EXPECT_EQ(p.video_render()->sps_size(), 0);
       }},
      {"audio only", [](service::StreamConfig* s) { s->video = talvor::VideoCodingFormat::None; },
       [](const PullStream& p, const Player& player) {
         EXPECT_TRUE(p.has_audio());
         EXPECT_FALSE(p.has_video());
         EXPECT_TRUE(player.announced().has_audio_stream);
         EXPECT_FALSE(player.announced().has_video_stream);
       }},
      {"video named with the 32-bit suite",
       [](service::StreamConfig* s) { s->video_suite = "AES_CM_128_HMAC_SHA1_32"; },
       [](const PullStream& p, const Player&) { EXPECT_TRUE(p.has_video()); }},
      {"audio named with the 80-bit suite",
       [](service::StreamConfig* s) { s->audio_suite = "AES_CM_128_HMAC_SHA1_80"; },
       [](const PullStream& p, const Player&) { EXPECT_TRUE(p.has_audio()); }},
      {"turned and mirrored picture",
       [](service::StreamConfig* s) {
         s->orientation = 1;
         s->rotate = 270;
         s->mirror_vertical = 1;
       },
       [](const PullStream& p, const Player&) {
         EXPECT_EQ(p.video_render()->orientation(), 1);
         EXPECT_EQ(p.video_render()->rotate(), 270);
         EXPECT_EQ(p.video_render()->mirror_horizontal(), 0);
         EXPECT_EQ(p.video_render()->mirror_vertical(), 1);
       }},
  };
  for (const ShapeRow& row : rows) {
    SCOPED_TRACE(row.name);
    service::ServiceConfig config = Service::Config();
    row.shape(&config.streams[0]);
    Service service(config);
    Player player;
    std::unique_ptr<PullStream> stream = NewStream(&player);
    ASSERT_EQ(stream->DoHandshake(), 1);
    row.check(*stream, player);
    stream->Stop();
    stream->UnInit();
  }
}

TEST_F(HandshakeTest, PlaybackRequestsTheFirstWindow) {
  service::ServiceConfig config = Service::Config();
  service::StreamConfig recording = service::DefaultStream("rec1", talvor::StreamType::Playback);
  recording.duration_ms = 20000;
  config.streams.push_back(recording);
  Service service(config);
  Player player;
  player.playback_id = "rec1";
  std::unique_ptr<PullStream> stream = NewStream(&player);
  ASSERT_EQ(stream->DoHandshake(), 1);
  // The first window asks for 0 to 8000 ms; the service answers with the
  // RTP timestamps of its first and last units: audio frames up to 8000 ms,
  // video by whole groups of pictures (30 fps, a key frame every 2 s) whose
  // key frame lies in the window.
  // Each render takes the announced presentation start, which is where the
  // range starts, and range end.
  ASSERT_TRUE(service.WaitForSessions(1, std::chrono::seconds(5)));
  ASSERT_EQ(service.sessions().size(), 1u);
  const std::string sdp = service.sessions()[0].text;
  const size_t presentation_line = sdp.find("a=presentation-timestamp-range:");
  const size_t range_line = sdp.find("a=timestamp-range:");
  ASSERT_NE(presentation_line, std::string::npos);
  ASSERT_NE(range_line, std::string::npos);
  long long presentation[2] = {};
  long long range[4] = {};
  ASSERT_EQ(sscanf(sdp.c_str() + presentation_line, "a=presentation-timestamp-range:%lld/%lld",
                   &presentation[0], &presentation[1]),
            2);
  ASSERT_EQ(sscanf(sdp.c_str() + range_line, "a=timestamp-range:%lld/%lld-%lld/%lld", &range[0],
                   &range[1], &range[2], &range[3]),
            4);
  const AudioRender* audio = stream->audio_render();
  const VideoRender* video = stream->video_render();
  EXPECT_EQ(audio->timeline_position(), presentation[0]);
  EXPECT_EQ(video->timeline_position(), presentation[1]);
  EXPECT_EQ(presentation[0], range[0]);
  EXPECT_EQ(presentation[1], range[1]);
  EXPECT_EQ(audio->range_end() - audio->timeline_position(), 8000 * 48);
  EXPECT_EQ(video->range_end() - video->timeline_position(), 10000 * 90 - 3000);
  // The renders are told it is a recording, whose announced length ends
  // the windows at 20 s.
  stream->DoPacket();
  EXPECT_EQ(video->stream_type(), talvor::StreamType::Playback);
  for (int i = 0; i < 8 && stream->SetPlaybackParam(); ++i) {
    stream->AdvancePlaybackWindow();
  }
  EXPECT_EQ(stream->end_timestamp(), 20000);
  stream->Stop();
  stream->UnInit();
}

// The stream thread: a reset (kind 1) before every attempt, the streams
// (kind 0) after success, updates (kind 2) only while connected.
TEST_F(HandshakeTest, StreamThreadReportsResetThenStreams) {
  Service service(Service::Config());
  Player player;
  std::unique_ptr<PullStream> stream = NewStream(&player);
  // A decoder for the announced video, or the connection ends at once.
  stream->set_codec(talvor::VideoCodec::FFmpeg);
  stream->set_video_coding_format(talvor::VideoCodingFormat::H264);
  stream->SetRunning(true);
  stream->Start();
  // Generous limits: only a hang fails them, not a busy machine.
  ASSERT_TRUE(player.WaitForStats(PullStream::kStatsStreams, 1, 30000));
  ASSERT_TRUE(player.WaitForStats(PullStream::kStatsUpdate, 1, 30000));
  stream->Stop();
  stream->UnInit();
  const auto stats = player.stats();
  ASSERT_GE(stats.size(), 3u);
  EXPECT_EQ(stats[0].first, PullStream::kStatsReset);
  // A busy machine may make the first attempt time out: resets until the
  // streams, and no update before them.
  size_t first_other = 0;
  while (first_other < stats.size() && stats[first_other].first == PullStream::kStatsReset) {
    ++first_other;
  }
  ASSERT_LT(first_other, stats.size());
  EXPECT_EQ(stats[first_other].first, PullStream::kStatsStreams);
}

TEST_F(HandshakeTest, LiveRetriesEvery500MsUntilTheServiceAccepts) {
  service::ServiceConfig config = Service::Config();
  config.fault.fault = Fault::kError;
  config.fault.connections = 3;
  Service service(config);
  test_support::StreamClock clock;
  Player player;
  player.clock = &clock;
  std::unique_ptr<PullStream> stream = NewStream(&player, &clock);
  stream->SetRunning(true);
  stream->Start();
  ASSERT_TRUE(player.WaitForStats(PullStream::kStatsStreams, 1, 30000));
  stream->Stop();
  stream->UnInit();

  std::vector<double> resets;
  std::vector<int> kinds;
  for (const auto& [kind, ms] : player.stats()) {
    if (kind != PullStream::kStatsUpdate) {
      kinds.push_back(kind);
    }
    if (kind == PullStream::kStatsReset) {
      resets.push_back(ms);
    }
  }
  // Three refused attempts, then the accepted one; no update while refused.
  ASSERT_GE(kinds.size(), 5u);
  EXPECT_EQ(std::vector<int>(kinds.begin(), kinds.begin() + 5), (std::vector<int>{1, 1, 1, 1, 0}));
  for (size_t i = 1; i < 4; ++i) {
    // The 500 ms retry wait, and only that, on the stream's clock.
    EXPECT_EQ(resets[i] - resets[i - 1], 500) << "between attempts " << i;
  }
  EXPECT_EQ(player.stats()[0].first, PullStream::kStatsReset);
}

// Why an attempt failed reaches the failure callback from the stream thread,
// one report per failed attempt; an accepted attempt reports nothing.
TEST_F(HandshakeTest, FailedAttemptsReportWhy) {
  using Failure = PullStream::AttemptFailure;
  service::ServiceConfig not_json = Service::Config();
  not_json.fault.fault = Fault::kReplyNotJson;
  const struct {
    const char* name;
    service::ServiceConfig config;
    bool stop_service;  // Nothing listens on its port any more.
    std::function<void(Player*)> tweak;
    Failure failure;
    int32_t code;
    const char* message;
  } kRows[] = {
      {"unreachable", Service::Config(), true, [](Player*) {}, Failure::kUnreachable, 0, ""},
      {"unknown stream", Service::Config(), false,
       [](Player* player) { player->stream_id = "nosuchstream"; }, Failure::kRefused, 404,
       "Stream not found"},
      {"refused key", Service::Config(), false,
       [](Player* player) { player->application_key = "wrongkey"; }, Failure::kRefused, 401,
       "Unknown application key"},
      {"unreadable reply", not_json, false, [](Player*) {}, Failure::kBadReply, 0, ""},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    auto service = std::make_unique<Service>(row.config);
    if (row.stop_service) {
      service.reset();
    }
    Player player;
    row.tweak(&player);
    std::unique_ptr<PullStream> stream = NewStream(&player);
    stream->SetRunning(true);
    stream->Start();
    // The first attempt and the retry 500 ms later.
    ASSERT_TRUE(player.WaitForFailures(2, 5000));
    stream->Stop();
    stream->UnInit();
    for (const PullStream::AttemptResult& result : player.failures()) {
      EXPECT_EQ(result.failure, row.failure);
      EXPECT_EQ(result.code, row.code);
      EXPECT_STREQ(result.message, row.message);
    }
  }

  Service service(Service::Config());
  Player player;
  std::unique_ptr<PullStream> stream = NewStream(&player);
  stream->SetRunning(true);
  stream->Start();
  ASSERT_TRUE(player.WaitForStats(PullStream::kStatsStreams, 1, 5000));
  stream->Stop();
  stream->UnInit();
  EXPECT_TRUE(player.failures().empty());
}

// A pause that cuts an attempt short is no failure of the service.
TEST_F(HandshakeTest, AnAttemptCutByAPauseReportsNothing) {
  service::ServiceConfig config = Service::Config();
  config.fault.fault = Fault::kStall;
  Service service(config);
  Player player;
  std::unique_ptr<PullStream> stream = NewStream(&player);
  stream->SetRunning(true);
  stream->Start();
  ASSERT_TRUE(WaitForLog(service, "fault stall"));
  stream->Stop();
  stream->UnInit();
  EXPECT_TRUE(player.failures().empty());
}

// No secret reaches the service's log.
TEST_F(HandshakeTest, ServiceLogHoldsNoSecret) {
  Service service(Service::Config());
  Player player;
  std::unique_ptr<PullStream> stream = NewStream(&player);
  ASSERT_EQ(stream->DoHandshake(), 1);
  stream->Stop();
  stream->UnInit();
  const char* secrets[] = {service::kDevelopmentApplicationKey,
                           "omKgBBy7MJYYBrFFWO3ILjOoksj3vZJLTYmJag03OYDufCgo3yfkP9ZYd0cQ0KaD",
                           "GZpZnCRPhI6ekdRNmCQfIkWnMsa2KcVqewz1NxvU1qexBqwZIsFqSTShsphf9KND",
                           "9cc87ca61700da1ee0bff16e8e865b06", "e786fceff478eb9cfa1d2b0ed74abb41"};
  // The session's last line, which may follow the player's end of handshake.
  ASSERT_NE(service.WaitForLog("result=ok", std::chrono::seconds(5)), "");
  for (const std::string& line : service.log()) {
    for (const char* secret : secrets) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

}  // namespace
