// Recordings as a person watches them (see watched_recording.h), checked by
// what happens rather than by how long it takes: every picture is shown
// once, in order, from the recording's first, none dropped or held back;
// the sound is heard in order while the pictures play; the states and the
// statistics run from the first picture to the last. The pace of pictures
// and sound is checked in simulated time (the renders' playback tests) and
// measured in real time by the bench.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "watched_recording.h"

namespace {

using e2e_test::kRecordingMs;
using e2e_test::kRecordingPictures;
using e2e_test::Presented;

constexpr uint32_t kPictureTicks = 90000 / e2e_test::kRecordingFps;

struct PaceCase {
  const char* name;
  service::media::RecordingPace pace;
  talvor::VideoCodingFormat format;
};

std::string CaseName(const testing::TestParamInfo<PaceCase>& info) {
  return info.param.name;
}

class RealtimePlaybackTest : public testing::TestWithParam<PaceCase> {};

TEST_P(RealtimePlaybackTest, EveryPictureOnceInOrderWithTheSoundFromFirstToLast) {
  e2e_test::WatchedRecording recording(GetParam().pace, GetParam().format);
  std::string failure;
  ASSERT_TRUE(recording.Play(&failure)) << failure;
  const e2e_test::Playing& playing = recording.playing();

  // Every picture once, in order, from the recording's first; each taken
  // from the decoder after the one before; every frame decoded made a
  // picture (AV1 also hands its sequence headers to the decoder).
  const std::vector<Presented> shown = playing.viewer.pictures_shown();
  ASSERT_EQ(shown.size(), static_cast<size_t>(kRecordingPictures));
  uint32_t audio_origin = 0;
  uint32_t video_origin = 0;
  ASSERT_TRUE(e2e_test::RecordingStart(recording.service(), &audio_origin, &video_origin));
  EXPECT_EQ(shown.front().timestamp, video_origin);
  for (size_t i = 1; i < shown.size(); ++i) {
    ASSERT_EQ(shown[i].timestamp - shown[i - 1].timestamp, kPictureTicks) << "picture " << i;
    ASSERT_GE(shown[i].seconds, shown[i - 1].seconds) << "picture " << i;
  }
  if (GetParam().format == talvor::VideoCodingFormat::H264) {
    EXPECT_EQ(playing.viewer.decoded(), kRecordingPictures);
  }
  // None held back: each was drawn, not only decoded.
  EXPECT_EQ(playing.viewer.drawn(), kRecordingPictures);

  // The sound, heard in order from the recording's start while the
  // pictures play.
  const std::vector<Presented> sounds = playing.viewer.sounds_played();
  ASSERT_FALSE(sounds.empty()) << "the sound was not heard";
  for (size_t i = 1; i < sounds.size(); ++i) {
    ASSERT_GT(static_cast<int32_t>(sounds[i].timestamp - sounds[i - 1].timestamp), 0)
        << "sound " << i;
  }
  EXPECT_GE(static_cast<int32_t>(sounds.front().timestamp - audio_origin), 0);
  EXPECT_LE(static_cast<uint32_t>(sounds.back().timestamp - audio_origin), 48u * kRecordingMs);
  const auto heard_while_shown = std::count_if(sounds.begin(), sounds.end(), [&](const auto& s) {
    return s.seconds >= shown.front().seconds && s.seconds <= shown.back().seconds;
  });
  EXPECT_GT(heard_while_shown, 0);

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
  // window has arrived): the position moving to the end, nothing dropped,
  // media queued ahead of the picture.
  const std::vector<std::pair<talvor::PlayerStats, double>> updates = playing.player.updates();
  ASSERT_GE(updates.size(), static_cast<size_t>(kRecordingMs / 1000 - 1));
  double previous_position = -1;
  int moving = 0;
  for (const auto& [stats, ms] : updates) {
    moving += stats.duration_time > previous_position ? 1 : 0;
    previous_position = stats.duration_time;
    EXPECT_EQ(stats.video_drop_frames, 0) << "at " << ms << " ms";
    if (stats.duration_time >= 1 && stats.duration_time <= kRecordingMs / 1000 - 2) {
      EXPECT_GT(stats.latency, 0) << "at " << ms << " ms";
    }
  }
  EXPECT_GE(moving, kRecordingMs / 1000 - 3);
  EXPECT_GE(updates.back().first.duration_time, kRecordingMs / 1000 - 2);
  e2e_test::ExpectFramesCounted(playing);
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
