// A 20 s recording fetched window by window (0 to 8 s, then the rest): every
// picture of it reaches the video render once, in order, and the controller
// goes idle after the last window.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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
  Playing playing(&clock);
  playing.player.playback_id = "rec";
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264, 300));
  ASSERT_TRUE(
      test_support::WaitUntil([&] { return !playing.stream.running(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(test_support::WaitUntil([&] { return playing.viewer.decoded() >= kPictures; },
                                      std::chrono::seconds(30)))
      << playing.viewer.decoded();
  // Idle: nothing more is asked for or shown.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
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
  ASSERT_TRUE(test_support::WaitUntil(
      [&] {
        return !playing.player.states().empty() &&
               playing.player.states().back().first == e2e_test::kStopped;
      },
      std::chrono::seconds(5)));
  std::vector<int> changes;
  for (const auto& [state, ms] : playing.player.states()) {
    if (changes.empty() || changes.back() != state) {
      changes.push_back(state);
    }
  }
  ASSERT_GE(changes.size(), 3u);
  EXPECT_EQ(changes.front(), e2e_test::kBuffering);
  EXPECT_EQ(std::count(changes.begin(), changes.end(), e2e_test::kStopped), 1);
  playing.End();
}

}  // namespace

namespace {

// Waits until the recording has been presented to its end (state stopped
// after the last picture) and the controller has gone idle.
bool PlayedToTheEnd(Playing& playing, size_t stopped_before) {
  return test_support::WaitUntil(
      [&] {
        size_t stopped = 0;
        for (const auto& [state, ms] : playing.player.states()) {
          stopped += state == e2e_test::kStopped ? 1 : 0;
        }
        return stopped > stopped_before && !playing.stream.running();
      },
      std::chrono::seconds(30));
}

// Regression: once a recording had played to its end, its window state
// stayed, so that neither another recording nor a live stream started on the
// same view.
TEST(PlaybackTest, ARecordingAfterARecordingThenLiveOnOneView) {
  e2e_test::SetUpProcess();
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  for (const auto& [id, ms] : {std::pair<const char*, int64_t>{"rec", 3000}, {"rec2", 4000}}) {
    service::StreamConfig recording = service::DefaultStream(id, talvor::StreamType::Playback);
    recording.duration_ms = ms;
    config.streams.push_back(recording);
  }
  config.media.fast = true;
  Service service(config);

  e2e_test::FastRenderClock clock;
  Playing playing(&clock);
  playing.player.playback_id = "rec";
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264, 300));
  ASSERT_TRUE(PlayedToTheEnd(playing, 0));
  EXPECT_EQ(playing.viewer.decoded(), 3 * 30);

  // The stream thread is idle: the host sets up the next recording.
  playing.player.playback_id = "rec2";
  playing.stream.ResetStream();
  playing.stream.Start();
  ASSERT_TRUE(PlayedToTheEnd(playing, 1));
  EXPECT_EQ(playing.viewer.decoded(), 3 * 30 + 4 * 30);
  const std::vector<uint32_t> timestamps = playing.viewer.timestamps();
  for (size_t i = 3 * 30 + 1; i < timestamps.size(); ++i) {
    ASSERT_EQ(timestamps[i] - timestamps[i - 1], kPictureTicks * kFps / 30) << "picture " << i;
  }

  // Then live.
  playing.player.playback_id.clear();
  playing.stream.ResetStream();
  playing.stream.Start();
  ASSERT_TRUE(test_support::WaitUntil(
      [&] { return playing.viewer.decoded() > 3 * 30 + 4 * 30 + 30; }, std::chrono::seconds(10)))
      << "the live stream did not play";
  const std::vector<service::PullRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].stream_id, "rec");
  EXPECT_EQ(requests[1].stream_id, "rec2");
  EXPECT_EQ(requests[1].start_comparison_operator, 5);  // From its start.
  EXPECT_EQ(requests[1].start_timestamp, 0);
  EXPECT_EQ(requests[2].type, talvor::StreamType::Live);
  playing.End();
}

// Recordings of one medium: without video the sound drives the schedule;
// without sound the window completes by its pictures. Each goes from
// buffering to playing to stopped after its last frame, every frame once.
TEST(PlaybackTest, ARecordingOfOneMediumPlaysToItsEnd) {
  e2e_test::SetUpProcess();
  struct Case {
    const char* name;
    bool audio;
    talvor::VideoCodingFormat video;
    int sounds;  // At least; the device's first pull may come a frame late.
    int pictures;
  } cases[] = {
      {"sound only", true, talvor::VideoCodingFormat::None, 98, 0},
      {"pictures only", false, talvor::VideoCodingFormat::H264, 0, 60},
  };
  for (const Case& c : cases) {
    service::ServiceConfig config = e2e_test::SmallLiveConfig();
    service::StreamConfig recording = service::DefaultStream("one", talvor::StreamType::Playback);
    recording.duration_ms = 2000;
    recording.audio = c.audio;
    recording.video = c.video;
    config.streams.push_back(recording);
    config.media.pace = service::media::RecordingPace::kBurst;
    Service service(config);

    Playing playing;
    playing.player.playback_id = "one";
    ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264)) << c.name;
    ASSERT_TRUE(PlayedToTheEnd(playing, 0)) << c.name;
    std::vector<int> changes;
    for (const auto& [state, ms] : playing.player.states()) {
      if (changes.empty() || changes.back() != state) {
        changes.push_back(state);
      }
    }
    EXPECT_EQ(changes,
              (std::vector<int>{e2e_test::kBuffering, e2e_test::kPlaying, e2e_test::kStopped}))
        << c.name;
    EXPECT_GE(playing.viewer.audio_frames_played(), c.sounds) << c.name;
    EXPECT_LE(playing.viewer.audio_frames_played(), c.audio ? 100 : 0) << c.name;
    EXPECT_EQ(playing.viewer.decoded(), c.pictures) << c.name;
    EXPECT_EQ(service.requests().size(), 1u) << c.name << ": the window completed";
    playing.End();
  }
}

// Thirty minutes of recording sent as fast as the socket takes and presented
// two hundred times faster than real time: every picture once, in order, and
// the memory stays bounded (presented frames are freed; what waits is held
// to 30 s ahead of the picture and 64 MiB of video, 8 MiB of audio). The
// service runs as its own program, so the resident set is the player's.
TEST(PlaybackTest, AThirtyMinuteRecordingPlaysInBoundedMemory) {
  e2e_test::SetUpProcess();
  constexpr int kLongFps = 2;
  constexpr int64_t kLongMs = 30 * 60 * 1000;
  // Every picture a key frame: large frames, tens of megabytes in all.
  e2e_test::ServiceProgram service({"--playback", "long:" + std::to_string(kLongMs), "--size",
                                    "640x480", "--fps", std::to_string(kLongFps), "--bitrate",
                                    "20000", "--keyframe-ms", "1", "--pace", "burst"});
  ASSERT_TRUE(service.running());

  e2e_test::ScaledRenderClock clock(200);
  Playing playing(&clock);
  playing.player.playback_id = "long";
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264, 300));
  constexpr int kPictures = static_cast<int>(kLongMs / 1000 * kLongFps);
  // Measured from the first tenth on, once the decoder and the threads have
  // what they keep.
  ASSERT_TRUE(test_support::WaitUntil([&] { return playing.viewer.decoded() >= kPictures / 10; },
                                      std::chrono::seconds(60)));
  const int64_t settled_kib = e2e_test::ResidentKib();
  int64_t peak_kib = settled_kib;
  // The service encodes every picture as it goes, so on a loaded machine the
  // whole takes what it takes: the wait fails only when pictures stop coming.
  const auto finished = [&] {
    return playing.viewer.decoded() >= kPictures && !playing.stream.running();
  };
  while (!finished()) {
    const int before = playing.viewer.decoded();
    ASSERT_TRUE(test_support::WaitUntil(
        [&] {
          peak_kib = std::max(peak_kib, e2e_test::ResidentKib());
          return finished() || playing.viewer.decoded() > before;
        },
        std::chrono::seconds(30)))
        << "stalled at " << before << " of " << kPictures;
  }
  const std::vector<uint32_t> timestamps = playing.viewer.timestamps();
  ASSERT_EQ(timestamps.size(), static_cast<size_t>(kPictures));
  for (size_t i = 1; i < timestamps.size(); ++i) {
    ASSERT_EQ(timestamps[i] - timestamps[i - 1], 90000u / kLongFps) << "picture " << i;
  }
  playing.End();
  int64_t received_kib = 0;
  for (const auto& [stats, ms] : playing.player.updates()) {
    received_kib += static_cast<int64_t>(stats.byte_per_second) / 1024;
  }
  printf(
      "resident set: %lld KiB after the first tenth, %lld KiB at most after; %lld KiB "
      "received\n",
      static_cast<long long>(settled_kib), static_cast<long long>(peak_kib),
      static_cast<long long>(received_kib));
  // Kept until the end, nine tenths of the recording would show here. The
  // sanitizer builds check leaks (LSan at exit) instead of the resident
  // size, which their shadow memory and quarantine blur.
  EXPECT_GT(received_kib, 20 * 1024);
  if (e2e_test::kMeasureResidentSize) {
    EXPECT_LT(peak_kib - settled_kib, 8 * 1024);
  }
}

}  // namespace
