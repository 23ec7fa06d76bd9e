// Recordings as a person watches them: a 10 s recording (two windows, 0 to
// 8 s and 8 to 10 s) from the development service on 127.0.0.1, sent in
// bursts or at real-time pace, decoded by FFmpeg and drawn into a real
// window under Xvfb, with its sound through SDL. Every picture is shown once,
// in order, at 30 fps, without a freeze, in step with the sound; the states
// and the statistics run from the first picture to the last.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "e2e_harness.h"
#include "gl_test_support.h"
#include "service_config.h"
#include "session_description.h"
#include "video/gl/video_surface_gl.h"
#include "video/gl/video_window.h"

namespace {

using e2e_test::Playing;
using e2e_test::Presented;
using handshake_test::Service;

constexpr int kFps = 30;
constexpr int kRecordingMs = 10000;
constexpr int kPictures = kRecordingMs / 1000 * kFps;
constexpr uint32_t kPictureTicks = 90000 / kFps;
constexpr double kFrameSeconds = 1.0 / kFps;

struct PaceCase {
  const char* name;
  service::media::RecordingPace pace;
  talvor::VideoCodingFormat format;
};

std::string CaseName(const testing::TestParamInfo<PaceCase>& info) {
  return info.param.name;
}

// The RTP timestamps of the recording's start, audio and video, as the
// first session description announced them.
bool RecordingStart(const Service& service, uint32_t* audio, uint32_t* video) {
  const std::vector<service::SessionDescription> sessions = service.sessions();
  if (sessions.empty()) {
    return false;
  }
  const std::string& text = sessions.front().text;
  const size_t at = text.find("a=presentation-timestamp-range:");
  unsigned long long a = 0;
  unsigned long long v = 0;
  if (at == std::string::npos ||
      sscanf(text.c_str() + at, "a=presentation-timestamp-range:%llu/%llu", &a, &v) != 2) {
    return false;
  }
  *audio = static_cast<uint32_t>(a);
  *video = static_cast<uint32_t>(v);
  return true;
}

// The video's media time on screen at steady time `t`: the latest picture
// shown by then, held until the next.
double VideoMediaAt(const std::vector<Presented>& shown, uint32_t origin, double t) {
  auto next = std::upper_bound(shown.begin(), shown.end(), t,
                               [](double time, const Presented& p) { return time < p.seconds; });
  if (next == shown.begin()) {
    return -1;
  }
  const Presented& on = *(next - 1);
  return static_cast<uint32_t>(on.timestamp - origin) / 90000.0 +
         std::min(t - on.seconds, kFrameSeconds);
}

class RealtimePlaybackTest : public testing::TestWithParam<PaceCase> {};

TEST_P(RealtimePlaybackTest, EveryPictureOnceAtThirtyFpsInStepWithTheSound) {
  e2e_test::SetUpProcess();
  gltest::EnsureApplication();
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  service::StreamConfig recording = service::DefaultStream("rec", talvor::StreamType::Playback);
  recording.duration_ms = kRecordingMs;
  recording.video = GetParam().format;
  config.streams.push_back(recording);
  config.media.pace = GetParam().pace;
  Service service(config);

  std::unique_ptr<VideoWindow> window = gltest::ShowWindow(320, 240);
  ASSERT_TRUE(window) << "the window was not exposed";
  auto surface = std::make_unique<VideoSurfaceGL>();
  surface->SetWindow(window.get());
  ASSERT_TRUE(surface->InitGLWindow());
  surface->set_client_width(320);
  surface->set_client_height(240);

  Playing playing;
  playing.player.playback_id = "rec";
  ASSERT_TRUE(playing.Start(GetParam().format, 300, std::move(surface)));
  ASSERT_TRUE(test_support::WaitUntil(
      [&] {
        const auto states = playing.player.states();
        return !states.empty() && states.back().first == e2e_test::kStopped;
      },
      std::chrono::seconds(40)))
      << "the recording did not play to its end";
  playing.End();

  // Every picture once, in order.
  const std::vector<Presented> shown = playing.viewer.pictures_shown();
  ASSERT_EQ(shown.size(), static_cast<size_t>(kPictures));
  for (size_t i = 1; i < shown.size(); ++i) {
    ASSERT_EQ(shown[i].timestamp - shown[i - 1].timestamp, kPictureTicks) << "picture " << i;
  }
  // At 30 fps, without a freeze longer than two frame intervals. The times
  // are taken as each picture leaves the decoder, before it is drawn; the
  // first is drawn late (the presenter's set-up), so the steps count from
  // the second. A loaded machine may hold a thread now and then: one step
  // in a hundred may be longer, none by more than a few frames.
  std::vector<double> steps;
  for (size_t i = 2; i < shown.size(); ++i) {
    steps.push_back(shown[i].seconds - shown[i - 1].seconds);
  }
  std::sort(steps.begin(), steps.end());
  const double fps = (kPictures - 2) / (shown.back().seconds - shown[1].seconds);
  const double step_p99 = steps[steps.size() * 99 / 100];
  EXPECT_NEAR(fps, kFps, kFps * 0.02);
  EXPECT_LE(step_p99, 2 * kFrameSeconds);
  EXPECT_LE(steps.back(), 6 * kFrameSeconds);

  // Sound and picture of one moment together, within one picture (again
  // allowing for a held thread now and then).
  uint32_t audio_origin = 0;
  uint32_t video_origin = 0;
  ASSERT_TRUE(RecordingStart(service, &audio_origin, &video_origin));
  EXPECT_EQ(shown.front().timestamp, video_origin);
  std::vector<double> offsets;
  for (const Presented& sound : playing.viewer.sounds_played()) {
    if (sound.seconds < shown[1].seconds || sound.seconds > shown.back().seconds) {
      continue;
    }
    const double audio = static_cast<uint32_t>(sound.timestamp - audio_origin) / 48000.0;
    offsets.push_back(std::fabs(audio - VideoMediaAt(shown, video_origin, sound.seconds)));
  }
  ASSERT_GT(offsets.size(), static_cast<size_t>(kRecordingMs / 20 * 9 / 10))
      << "the sound was not heard";
  std::sort(offsets.begin(), offsets.end());
  const double offset_p95 = offsets[offsets.size() * 95 / 100];
  EXPECT_LE(offset_p95, kFrameSeconds);
  EXPECT_LE(offsets.back(), 0.25);
  printf(
      "%s: %.3f fps; picture steps: 99th percentile %.1f ms, longest %.1f ms; A/V offset: "
      "median %.1f ms, 95th percentile %.1f ms, largest %.1f ms\n",
      GetParam().name, fps, step_p99 * 1000, steps.back() * 1000,
      offsets[offsets.size() / 2] * 1000, offset_p95 * 1000, offsets.back() * 1000);

  // Buffering until the first picture, playing to the last, then stopped.
  std::vector<int> changes;
  for (const auto& [state, ms] : playing.player.states()) {
    if (changes.empty() || changes.back() != state) {
      changes.push_back(state);
    }
  }
  EXPECT_EQ(changes,
            (std::vector<int>{e2e_test::kBuffering, e2e_test::kPlaying, e2e_test::kStopped}));

  // Statistics every second while the recording plays (also after its last
  // window has arrived), the position moving, about 30 pictures a second
  // (AV1 also counts its sequence headers), nothing dropped, media queued
  // ahead of the picture.
  const std::vector<std::pair<talvor::PlayerStats, double>> updates = playing.player.updates();
  ASSERT_GE(updates.size(), static_cast<size_t>(kRecordingMs / 1000 - 1));
  double previous_position = -1;
  int moving = 0;
  int counted = 0;
  int pictures = 0;
  for (const auto& [stats, ms] : updates) {
    moving += stats.duration_time > previous_position ? 1 : 0;
    previous_position = stats.duration_time;
    EXPECT_EQ(stats.video_drop_frames, 0);
    if (stats.duration_time >= 1 && stats.duration_time <= kRecordingMs / 1000 - 2) {
      EXPECT_NEAR(stats.video_frame_per_second, kFps, 8) << "at " << ms << " ms";
      EXPECT_GT(stats.latency, 0) << "at " << ms << " ms";
      pictures += stats.video_frame_per_second;
      ++counted;
    }
  }
  ASSERT_GT(counted, 3);
  EXPECT_NEAR(static_cast<double>(pictures) / counted, kFps, 3);
  EXPECT_GE(moving, kRecordingMs / 1000 - 3);
  EXPECT_GE(updates.back().first.duration_time, kRecordingMs / 1000 - 2);
}

INSTANTIATE_TEST_SUITE_P(
    Paces,
    RealtimePlaybackTest,
    testing::Values(PaceCase{"burst_h264", service::media::RecordingPace::kBurst,
                             talvor::VideoCodingFormat::H264},
                    PaceCase{"realtime_h264", service::media::RecordingPace::kRealtime,
                             talvor::VideoCodingFormat::H264},
                    PaceCase{"burst_av1", service::media::RecordingPace::kBurst,
                             talvor::VideoCodingFormat::AV1},
                    PaceCase{"realtime_av1", service::media::RecordingPace::kRealtime,
                             talvor::VideoCodingFormat::AV1}),
    CaseName);

}  // namespace
