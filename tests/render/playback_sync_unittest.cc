// A recording's pictures and sound together, in simulated time: the video
// render on a simulated clock, the audio render on a device the test pulls
// every 10 ms of that time, both on the schedule the pictures anchor. The
// real FFmpeg and Opus decoders, libx264 pictures and libopus sound. Every
// picture is shown once, in order, one spacing after the one before; every
// sound frame is heard once, within one picture of the picture on screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/audio_render.h"
#include "audio/manual_audio_output.h"
#include "audio/opus_fixture.h"
#include "render/recording_surface.h"
#include "render/simulated_clock.h"
#include "support/wait_until.h"
#include "test_clip.h"
#include "video/playback_schedule.h"
#include "video/video_render.h"

namespace {

constexpr int kStopped = static_cast<int>(talvor::PlayerState::Stopped);
constexpr int kPlaying = static_cast<int>(talvor::PlayerState::Playing);
constexpr int kBuffering = static_cast<int>(talvor::PlayerState::Buffering);

constexpr int kSeconds = 8;
constexpr int kPictures = kSeconds * 30;
constexpr int kSounds = kSeconds * 50;  // 20 ms frames.
constexpr uint32_t kVideoBase = 90000;
constexpr uint32_t kPictureTicks = 3000;
constexpr uint32_t kAudioBase = 48000;
constexpr uint32_t kSoundTicks = audio_test::kFrameSamples;
constexpr double kPictureSeconds = 1.0 / 30;
constexpr int kPullMs = 10;
constexpr int kPullBytes = audio_test::kFrameBytes / 2;

const test_clip::Clip& Clip() {
  static const test_clip::Clip clip = [] {
    test_clip::Options options;
    options.width = 64;
    options.height = 48;
    options.frames = kPictures;
    return test_clip::EncodeH264(options);
  }();
  return clip;
}

const std::vector<audio_test::Packet>& Sound() {
  static const std::vector<audio_test::Packet> packets =
      audio_test::EncodeTone(kSounds, 1000, 8000);
  return packets;
}

// A moment of the sound: when (simulated seconds) a frame was decoded for
// the device, and its RTP timestamp.
struct Heard {
  double seconds;
  uint32_t timestamp;
};

struct ArrivalCase {
  const char* name;
  // Frames arrive as fast as they play (a service sending at real-time
  // pace), else all at once (a service sending in bursts).
  bool paced;
};

class PlaybackSyncTest : public testing::TestWithParam<ArrivalCase> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Clip().frames.empty()) << "libx264 is missing";
    ASSERT_TRUE(video_.Init());
    video_.set_codec(talvor::VideoCodec::FFmpeg);
    video_.set_video_coding_format(talvor::VideoCodingFormat::H264);
    video_.set_stream_type(talvor::StreamType::Playback);
    ASSERT_TRUE(video_.SetParameterSets(Clip().sps.data(), static_cast<int>(Clip().sps.size()),
                                        Clip().pps.data(), static_cast<int>(Clip().pps.size())));
    auto surface = std::make_unique<RecordingSurface>();
    surface->set_client_width(64);
    surface->set_client_height(48);
    video_.set_surface(std::move(surface));
    video_.set_instance(this);
    video_.set_state_callback(&PlaybackSyncTest::OnState);
    video_.SetTimeline(0, 0, (kPictures - 1) * kPictureTicks);

    auto device = std::make_unique<audio_test::ManualAudioOutput>();
    device_ = device.get();
    audio_ = std::make_unique<AudioRender>(nullptr, std::move(device));
    audio_->set_instance(this);
    audio_->set_waveform_callback(&PlaybackSyncTest::OnWaveform);
    audio_->set_stream_type(talvor::StreamType::Playback);
    audio_->set_playback_schedule(video_.playback_schedule());
    ASSERT_TRUE(audio_->Init());
    audio_->SetTimeline(0, 0, (kSounds - 1) * kSoundTicks);
    ASSERT_TRUE(audio_->Start());
    ASSERT_TRUE(device_->WaitForOpens(1));
    ASSERT_TRUE(WaitUntilTheDevicePlays());
  }

  void TearDown() override {
    audio_->Stop();
    audio_->UnInit();
    video_.Stop();
    video_.UnInit();
  }

  // The audio render serves the device once its thread has opened it. A
  // recording without pictures lets the sound drive the schedule, which
  // then reports buffering at the first pull served: that report shows the
  // device is being served, before any picture or sound is due.
  bool WaitUntilTheDevicePlays() {
    PlaybackSchedule* schedule = video_.playback_schedule();
    schedule->set_video(false);
    const bool playing = test_support::WaitUntil(
        [&] {
          device_->Pull(kPullBytes, 0);
          return !states().empty();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(1));
    schedule->set_video(true);
    return playing && states() == std::vector<int>{kBuffering};
  }

  // Hands the render every frame due by `seconds` of media time that it
  // does not have yet.
  void FeedUpTo(double seconds) {
    for (; fed_pictures_ < kPictures && fed_pictures_ * kPictureSeconds <= seconds;
         ++fed_pictures_) {
      const std::vector<uint8_t>& bytes = Clip().frames[fed_pictures_];
      talvor::FramePtr frame = talvor::NewFrame(
          talvor::MediaType::Video, bytes.data(), static_cast<uint32_t>(bytes.size()),
          kVideoBase + kPictureTicks * static_cast<uint32_t>(fed_pictures_));
      frame->nal_type = bytes[4] & 0x1F;
      frame->key_frame = frame->nal_type == 5;
      video_.DoPacket(std::move(frame));
    }
    for (; fed_sounds_ < kSounds && fed_sounds_ * 0.02 <= seconds; ++fed_sounds_) {
      audio_->DoPacket(audio_test::NewAudioFrame(
          Sound()[fed_sounds_], kAudioBase + kSoundTicks * static_cast<uint32_t>(fed_sounds_)));
    }
    if (fed_pictures_ == kPictures && fed_sounds_ == kSounds && !ended_) {
      video_.SetEndOfStream();
      audio_->SetEndOfStream();
      ended_ = true;
    }
  }

  // Plays: simulated time moves on 10 ms at a time, the device pulling
  // 10 ms of sound at each step, until the recording has ended.
  void Play() {
    // Started first, and its thread at its first wait: the frames fed next
    // are the connection's, not swept away by the thread's opening reset.
    ASSERT_TRUE(video_.Start());
    clock_.Settle();
    const int start_ms = static_cast<int>(clock_.now_ms());
    FeedUpTo(GetParam().paced ? 0 : kSeconds);
    for (int ms = 0; ms < 3 * kSeconds * 1000; ms += kPullMs) {
      clock_.RunFor(kPullMs);
      FeedUpTo(GetParam().paced ? (clock_.now_ms() - start_ms) / 1000.0 : kSeconds);
      device_->Pull(kPullBytes, 0);
      if (!states().empty() && states().back() == kStopped) {
        break;
      }
    }
  }

  // The pictures presented, from the video render's timeline.
  std::vector<talvor::VideoFrameTimes> Presented() {
    std::vector<talvor::VideoFrameTimes> presented;
    for (uint64_t i = 0; i < video_.timeline().written(); ++i) {
      talvor::VideoFrameTimes times;
      EXPECT_TRUE(video_.timeline().Read(i, &times));
      if ((times.flags & talvor::kVideoFramePresented) != 0) {
        presented.push_back(times);
      }
    }
    return presented;
  }

  std::vector<int> states() {
    std::lock_guard<std::mutex> lock(mutex_);
    return states_;
  }
  std::vector<Heard> heard() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_;
  }

  static void OnState(void* instance, int state) {
    auto* self = static_cast<PlaybackSyncTest*>(instance);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->states_.push_back(state);
  }
  // On the pulling (test) thread, as each frame is decoded for the device.
  static void OnWaveform(void* instance, short) {
    auto* self = static_cast<PlaybackSyncTest*>(instance);
    const double seconds = static_cast<double>(self->clock_.now_ms()) / 1000.0;
    const uint32_t timestamp = self->audio_->stats()->last_decoded_timestamp;
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->heard_.push_back({seconds, timestamp});
  }

  SimulatedClock clock_;
  VideoRender video_{&clock_};
  audio_test::ManualAudioOutput* device_ = nullptr;  // Owned by audio_.
  std::unique_ptr<AudioRender> audio_;
  int fed_pictures_ = 0;
  int fed_sounds_ = 0;
  bool ended_ = false;
  std::mutex mutex_;
  std::vector<int> states_;   // Guarded by mutex_.
  std::vector<Heard> heard_;  // Guarded by mutex_.
};

// The video's media time on screen at `seconds`: the latest picture shown
// by then, held until the next.
double PictureMediaAt(const std::vector<talvor::VideoFrameTimes>& shown, double seconds) {
  double media = -1;
  for (const talvor::VideoFrameTimes& picture : shown) {
    const double at = static_cast<double>(picture.present_ns) / 1e9;
    if (at > seconds) {
      break;
    }
    media = static_cast<uint32_t>(picture.rtp_timestamp - kVideoBase) / 90000.0 +
            std::min(seconds - at, kPictureSeconds);
  }
  return media;
}

TEST_P(PlaybackSyncTest, EveryPictureOnceOnItsSpacingAndEverySoundInStepWithIt) {
  Play();

  // Buffering until the first picture, playing to the last, then stopped.
  EXPECT_EQ(states(), (std::vector<int>{kBuffering, kPlaying, kStopped}));

  // Every picture once, in order, from the recording's first; each shown
  // one spacing after the one before, to the millisecond: 30 fps, no
  // picture held.
  const std::vector<talvor::VideoFrameTimes> shown = Presented();
  ASSERT_EQ(shown.size(), static_cast<size_t>(kPictures));
  EXPECT_EQ(shown.front().rtp_timestamp, kVideoBase);
  for (size_t i = 1; i < shown.size(); ++i) {
    ASSERT_EQ(shown[i].rtp_timestamp - shown[i - 1].rtp_timestamp, kPictureTicks) << i;
    EXPECT_NEAR(static_cast<double>(shown[i].present_ns - shown[i - 1].present_ns) / 1e9,
                kPictureSeconds, 0.0015)
        << "picture " << i;
  }
  EXPECT_EQ(video_.dropped_frames(), 0);

  // Every sound frame once, in order, none passed over as late; each
  // decoded for the device within one picture of the picture on screen.
  // The schedule ends as the last picture is shown: what sound is due
  // after it (two frames at most) is not heard.
  const std::vector<Heard> sounds = heard();
  ASSERT_GE(sounds.size(), static_cast<size_t>(kSounds - 2));
  EXPECT_EQ(audio_->stats()->dropped_frames, 0u);
  for (size_t i = 0; i < sounds.size(); ++i) {
    ASSERT_EQ(sounds[i].timestamp, kAudioBase + kSoundTicks * i) << "sound " << i;
    const double media = static_cast<double>(sounds[i].timestamp - kAudioBase) / 48000.0;
    const double offset = std::fabs(media - PictureMediaAt(shown, sounds[i].seconds));
    EXPECT_LE(offset, kPictureSeconds) << "sound " << i << " at " << sounds[i].seconds << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(Arrivals,
                         PlaybackSyncTest,
                         testing::Values(ArrivalCase{"burst", false}, ArrivalCase{"paced", true}),
                         [](const testing::TestParamInfo<ArrivalCase>& info) {
                           return info.param.name;
                         });

}  // namespace
