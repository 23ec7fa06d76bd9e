// The video render's pacing, dropping, buffering and playback staging, run in
// simulated time with the real FFmpeg decoder on clips made by libx264 and a
// presenter that records what it was asked to do.

#include "video/video_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "render/recording_surface.h"
#include "render/simulated_clock.h"
#include "test_clip.h"

namespace {

constexpr uint32_t kBase = 90000;       // RTP timestamp of the first frame.
constexpr uint32_t kFrameTicks = 3000;  // 30 frames per second at 90 kHz.
constexpr int kKeyInterval = 30;

const test_clip::Clip& Clip() {
  static const test_clip::Clip clip = [] {
    test_clip::Options options;
    options.width = 64;
    options.height = 48;
    options.frames = 320;
    options.key_interval = kKeyInterval;
    return test_clip::EncodeH264(options);
  }();
  return clip;
}

// The waits longer than the render's 1 ms polls.
std::vector<unsigned> PacingWaits(const std::vector<unsigned>& waits) {
  std::vector<unsigned> pacing;
  std::copy_if(waits.begin(), waits.end(), std::back_inserter(pacing),
               [](unsigned ms) { return ms > 1; });
  return pacing;
}

class VideoRenderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Clip().frames.empty()) << "libx264 is missing";
    ASSERT_TRUE(render_.Init());
    render_.set_codec(talvor::VideoCodec::FFmpeg);
    render_.set_video_coding_format(talvor::VideoCodingFormat::H264);
    ASSERT_TRUE(render_.SetParameterSets(Clip().sps.data(), static_cast<int>(Clip().sps.size()),
                                         Clip().pps.data(), static_cast<int>(Clip().pps.size())));
    render_.set_clock(&clock_);
    auto surface = std::make_unique<RecordingSurface>();
    surface_ = surface.get();
    surface_->set_client_width(128);
    surface_->set_client_height(96);
    render_.set_surface(std::move(surface));
    render_.set_instance(this);
    render_.set_state_callback(&VideoRenderTest::OnState);
    render_.set_video_size_callback(&VideoRenderTest::OnVideoSize);
    render_.set_surface_restore_callback(&VideoRenderTest::OnRestore);
  }

  void TearDown() override {
    render_.Stop();
    render_.UnInit();
  }

  // Starts the render and lets its thread reach its first wait, so that the
  // frames fed next are not swept away by the thread's opening reset.
  bool StartRender() {
    if (!render_.Start()) {
      return false;
    }
    clock_.Settle();
    return true;
  }

  // Hands clip frame `index` to the render with `timestamp`.
  void Feed(int index, uint32_t timestamp) {
    const std::vector<uint8_t>& bytes = Clip().frames[index];
    talvor::Frame* frame = talvor::NewFrame(talvor::MediaType::Video, bytes.data(),
                                            static_cast<uint32_t>(bytes.size()), timestamp);
    frame->nal_type = bytes[4] & 0x1F;
    frame->key_frame = frame->nal_type == 5;
    render_.DoPacket(frame);
  }

  // Feeds clip frames [first, last] at 30 fps timestamps from kBase.
  void FeedRange(int first, int last) {
    for (int i = first; i <= last; ++i) {
      Feed(i, kBase + kFrameTicks * static_cast<uint32_t>(i));
    }
  }

  // Hands a parameter set (NAL type 7 or 8) to the render as its own frame.
  void FeedParameterSet(const std::vector<uint8_t>& nal, uint32_t timestamp) {
    std::vector<uint8_t> bytes = {0, 0, 0, static_cast<uint8_t>(nal.size())};
    bytes.insert(bytes.end(), nal.begin(), nal.end());
    talvor::Frame* frame = talvor::NewFrame(talvor::MediaType::Video, bytes.data(),
                                            static_cast<uint32_t>(bytes.size()), timestamp);
    frame->nal_type = nal[0] & 0x1F;
    render_.DoPacket(frame);
  }

  static std::vector<int> IdrIndices() {
    std::vector<int> indices;
    for (size_t i = 0; i < Clip().frames.size(); ++i) {
      if ((Clip().frames[i][4] & 0x1F) == 5) {
        indices.push_back(static_cast<int>(i));
      }
    }
    return indices;
  }

  std::vector<int> states() {
    std::lock_guard<std::mutex> lock(mutex_);
    return states_;
  }

  static void OnState(void* instance, int state) {
    auto* self = static_cast<VideoRenderTest*>(instance);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->states_.push_back(state);
  }
  static void OnVideoSize(void* instance, int width, int height) {
    auto* self = static_cast<VideoRenderTest*>(instance);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->sizes_.push_back({width, height});
  }
  static void OnRestore(void* instance) {
    auto* self = static_cast<VideoRenderTest*>(instance);
    std::lock_guard<std::mutex> lock(self->mutex_);
    ++self->restores_;
  }

  SimulatedClock clock_;
  VideoRender render_;
  RecordingSurface* surface_ = nullptr;  // Owned by render_.
  std::mutex mutex_;
  std::vector<int> states_;                 // Guarded by mutex_.
  std::vector<std::pair<int, int>> sizes_;  // Guarded by mutex_.
  int restores_ = 0;                        // Guarded by mutex_.
};

TEST_F(VideoRenderTest, BufferTimeZeroPlaysOnceTimeHasPassedAndNeverBuffers) {
  render_.SetBufferTime(0);
  ASSERT_TRUE(StartRender());
  Feed(0, kBase);
  clock_.RunFor(20);
  EXPECT_TRUE(states().empty()) << "one frame is no media time yet";
  Feed(1, kBase + kFrameTicks);
  clock_.RunFor(5);
  EXPECT_EQ(states(), std::vector<int>{VideoRender::kStatePlaying});
  clock_.RunFor(300);  // The queue runs dry.
  EXPECT_EQ(states(), std::vector<int>{VideoRender::kStatePlaying});
  EXPECT_EQ(render_.TakeFrameCount(), 2);
  EXPECT_EQ(render_.TakeFrameCount(), 0);
}

TEST_F(VideoRenderTest, BuffersUntilMoreThanBufferTimeAndAgainWhenQueueRunsDry) {
  render_.SetBufferTime(500);
  ASSERT_TRUE(StartRender());
  // 0.467 s of media received in real time: still buffering.
  for (int i = 0; i <= 14; ++i) {
    Feed(i, kBase + kFrameTicks * i);
    clock_.RunFor(33);
  }
  EXPECT_TRUE(states().empty());
  // 0.533 s: playing.
  for (int i = 15; i <= 16; ++i) {
    Feed(i, kBase + kFrameTicks * i);
    clock_.RunFor(33);
  }
  EXPECT_EQ(states(), std::vector<int>{VideoRender::kStatePlaying});

  clock_.RunFor(1000);  // Nothing more arrives.
  EXPECT_EQ(states(), (std::vector<int>{VideoRender::kStatePlaying, VideoRender::kStateBuffering}));

  // Newly received media counts from zero again.
  for (int i = 17; i <= 31; ++i) {
    Feed(i, kBase + kFrameTicks * i);
    clock_.RunFor(33);
  }
  EXPECT_EQ(states().size(), 2u);
  for (int i = 32; i <= 33; ++i) {
    Feed(i, kBase + kFrameTicks * i);
    clock_.RunFor(33);
  }
  EXPECT_EQ(states(), (std::vector<int>{VideoRender::kStatePlaying, VideoRender::kStateBuffering,
                                        VideoRender::kStatePlaying}));
}

TEST_F(VideoRenderTest, LateFrameAtWholeSecondDropsUntilNextIdrInTime) {
  // Two IDR frames at least 25 frames apart (libx264 places them where the
  // picture changes most).
  const std::vector<int> idr = IdrIndices();
  size_t k = 0;
  while (k + 1 < idr.size() && idr[k + 1] - idr[k] < 25) {
    ++k;
  }
  ASSERT_LT(k + 1, idr.size());
  const int first = idr[k];
  const int next_idr = idr[k + 1];
  const int last = next_idr + 6;
  render_.SetBufferTime(500);
  ASSERT_TRUE(StartRender());
  // Over a second of media at once: the first frame is more than a second
  // late at the first whole second of received media.
  for (int i = first; i <= last; ++i) {
    Feed(i, kBase + kFrameTicks * static_cast<uint32_t>(i - first));
  }
  clock_.RunFor(33);
  // Then frames arrive in real time again.
  for (int i = last + 1; i <= last + 15; ++i) {
    Feed(i, kBase + kFrameTicks * static_cast<uint32_t>(i - first));
    clock_.RunFor(33);
  }
  // Everything before the next IDR (0.2 s late) is discarded; from it on
  // every frame is decoded and presented.
  EXPECT_EQ(render_.dropped_frames(), static_cast<uint64_t>(next_idr - first));
  EXPECT_LE(render_.latency(), 0.5f);
  EXPECT_EQ(states(), std::vector<int>{VideoRender::kStatePlaying});
  clock_.RunFor(500);  // The paced backlog drains.
  EXPECT_EQ(surface_->CountOf("Render"), last + 15 - next_idr + 1);
}

struct LatenessCase {
  const char* name;
  uint32_t behind_ticks;  // How far the checked frame is behind the newest.
  uint64_t dropped;
};

void PrintTo(const LatenessCase& c, std::ostream* os) {
  *os << c.name;
}

class LatenessCheckTest : public VideoRenderTest,
                          public testing::WithParamInterface<LatenessCase> {};

// With buffer time 0 the margin is 0.2 s; the check comes when received
// media first reaches a whole second.
TEST_P(LatenessCheckTest, DropsOnlyBeyondBufferTimePlusMargin) {
  render_.SetBufferTime(0);
  ASSERT_TRUE(StartRender());
  FeedRange(0, 1);
  clock_.RunFor(100);
  const uint32_t checked = kBase + kFrameTicks + 90000;  // One second on.
  Feed(2, checked);
  Feed(3, checked + GetParam().behind_ticks);
  clock_.RunFor(1200);
  EXPECT_EQ(render_.dropped_frames(), GetParam().dropped);
}

const LatenessCase kLatenessCases[] = {
    {"exactly_margin_is_kept", 18000, 0},
    {"beyond_margin_drops_until_idr", 18900, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         LatenessCheckTest,
                         testing::ValuesIn(kLatenessCases),
                         [](const testing::TestParamInfo<LatenessCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(VideoRenderTest, ParameterSetsAreNeitherDecodedNorPaced) {
  render_.SetBufferTime(0);
  ASSERT_TRUE(StartRender());
  Feed(0, kBase);
  FeedParameterSet(Clip().sps, kBase + kFrameTicks / 2);
  FeedParameterSet(Clip().pps, kBase + kFrameTicks / 2);
  Feed(1, kBase + kFrameTicks);
  Feed(2, kBase + 2 * kFrameTicks);
  clock_.RunFor(300);
  EXPECT_EQ(render_.TakeFrameCount(), 3);
  // 3000 ticks after the slice before: ceil(33.33) ms, not the 17 ms a
  // parameter set's timestamp would give.
  EXPECT_EQ(PacingWaits(clock_.TakeWaits()), (std::vector<unsigned>{34, 34}));
}

TEST_F(VideoRenderTest, PacingSubtractsDecodeAndPresentTime) {
  surface_->set_on_render([this] { clock_.Spend(5); });
  render_.SetBufferTime(0);
  ASSERT_TRUE(StartRender());
  for (int i = 0; i <= 3; ++i) {
    Feed(i, kBase + kFrameTicks * static_cast<uint32_t>(i));
    clock_.RunFor(34);
  }
  // 33.33 ms spacing less 5 ms: ceil(28.33) = 29.
  EXPECT_EQ(PacingWaits(clock_.TakeWaits()), (std::vector<unsigned>{29, 29, 29}));
}

TEST_F(VideoRenderTest, TimestampsThatJumpDoNotFreezeThePicture) {
  render_.SetBufferTime(0);
  ASSERT_TRUE(StartRender());
  const uint32_t timestamps[] = {
      kBase + 6000,
      kBase + 9000,
      kBase,                      // A step back.
      kBase + 9000 + 90000 * 20,  // Twenty seconds ahead.
      kBase + 9000 + 90000 * 20 + kFrameTicks,
  };
  for (int i = 0; i < 5; ++i) {
    Feed(i, timestamps[i]);
    clock_.RunFor(50);
  }
  clock_.RunFor(1000);
  EXPECT_EQ(render_.TakeFrameCount(), 5);
  // No wait after the step back; at most a second after the jump.
  EXPECT_EQ(PacingWaits(clock_.TakeWaits()), (std::vector<unsigned>{34, 1000, 34}));
}

TEST_F(VideoRenderTest, PresentsEachPictureAndReinitialisesSurfaceOnChange) {
  render_.SetBufferTime(0);
  ASSERT_TRUE(StartRender());
  FeedRange(0, 1);
  clock_.RunFor(100);
  EXPECT_EQ(surface_->calls(),
            (std::vector<std::string>{"UnInit", "Init", "Update", "Render", "Update", "Render"}));
  EXPECT_EQ(render_.video_width(), 64);
  EXPECT_EQ(render_.video_height(), 48);
  EXPECT_EQ(render_.display_width(), 128);
  EXPECT_EQ(render_.display_height(), 96);

  surface_->ClearCalls();
  render_.SetOrientation(1, 90, 0, 0);
  Feed(2, kBase + 2 * kFrameTicks);
  clock_.RunFor(100);
  EXPECT_EQ(surface_->calls(), (std::vector<std::string>{"UnInit", "Init", "Update", "Render"}));
  EXPECT_EQ(surface_->rotate(), 90);
  EXPECT_EQ(render_.display_width(), 72);  // 48x64 turned into 128x96.
  EXPECT_EQ(render_.display_height(), 96);

  surface_->ClearCalls();
  surface_->set_render_result(false);
  Feed(3, kBase + 3 * kFrameTicks);
  clock_.RunFor(100);
  EXPECT_EQ(surface_->calls(), (std::vector<std::string>{"Update", "Render", "UnInit", "Init"}));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(sizes_, (std::vector<std::pair<int, int>>{{64, 48}, {64, 48}}));
  }
}

TEST_F(VideoRenderTest, StopBlanksFreesQueuedFramesAndAllowsRestart) {
  render_.SetBufferTime(1000);
  ASSERT_TRUE(StartRender());
  FeedRange(0, 5);  // Queued, never played.
  clock_.RunFor(10);
  render_.Stop();
  EXPECT_EQ(surface_->CountOf("Restore"), 1);
  EXPECT_EQ(surface_->CountOf("ReleaseThread"), 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(restores_, 1);
  }
  EXPECT_EQ(render_.TakeFrameCount(), 0);

  render_.SetBufferTime(0);
  ASSERT_TRUE(StartRender());
  FeedRange(6, 8);
  clock_.RunFor(200);
  EXPECT_EQ(render_.TakeFrameCount(), 3);
}

TEST_F(VideoRenderTest, StartFailsWithoutDecoderAndFramesWaitForStop) {
  render_.set_codec(talvor::VideoCodec::None);
  EXPECT_FALSE(render_.Start());
  FeedRange(0, 3);  // Queued; Stop frees them (checked by the leak sanitizer).
  render_.Stop();
  EXPECT_TRUE(states().empty());
}

class PlaybackRenderTest : public VideoRenderTest {
 protected:
  void SetUp() override {
    VideoRenderTest::SetUp();
    render_.set_stream_type(talvor::StreamType::Playback);
  }
};

TEST_F(PlaybackRenderTest, ReleasesStagedFramesInGrowingBatches) {
  ASSERT_TRUE(StartRender());
  FeedRange(0, 99);
  clock_.RunFor(1);
  // Released at the hundredth: the first two are shown at once (each frame
  // waits its spacing after it is shown).
  EXPECT_EQ(render_.TakeFrameCount(), 2);
  FeedRange(100, 149);
  clock_.RunFor(4000);
  EXPECT_EQ(render_.TakeFrameCount(), 98) << "the next fifty stay staged";
  FeedRange(150, 298);
  clock_.RunFor(2000);
  EXPECT_EQ(render_.TakeFrameCount(), 0) << "199 of the next 200 staged";
  FeedRange(299, 299);
  clock_.RunFor(7000);
  EXPECT_EQ(render_.TakeFrameCount(), 200);
  // Playing once at the start, buffering while the index waits for frames.
  const std::vector<int> reported = states();
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), VideoRender::kStatePlaying);
  EXPECT_EQ(std::count(reported.begin(), reported.end(), VideoRender::kStatePlaying), 1);
  EXPECT_GT(std::count(reported.begin(), reported.end(), VideoRender::kStateBuffering), 0);
}

TEST_F(PlaybackRenderTest, FrameAtRangeEndReleasesAtOnce) {
  render_.SetTimeline(0, 0, 9 * kFrameTicks);
  ASSERT_TRUE(StartRender());
  FeedRange(0, 8);
  clock_.RunFor(100);
  EXPECT_EQ(render_.TakeFrameCount(), 0);
  FeedRange(9, 9);  // Position 27000: the range end.
  clock_.RunFor(500);
  EXPECT_EQ(render_.TakeFrameCount(), 10);
  FeedRange(10, 14);
  clock_.RunFor(500);
  EXPECT_EQ(render_.TakeFrameCount(), 0);
}

TEST_F(PlaybackRenderTest, StartWhileRunningKeepsThreadAndStartsNewTimelineStep) {
  render_.SetTimeline(0, 0, 9 * kFrameTicks);
  ASSERT_TRUE(StartRender());
  FeedRange(0, 9);
  clock_.RunFor(500);
  ASSERT_EQ(render_.TakeFrameCount(), 10);

  // The next window: a new connection whose timestamps start elsewhere.
  render_.SetTimeline(10 * kFrameTicks, 0, 19 * kFrameTicks);
  ASSERT_TRUE(StartRender());
  const uint32_t other_base = 5000000;
  for (int i = 10; i <= 19; ++i) {
    Feed(i, other_base + kFrameTicks * static_cast<uint32_t>(i - 10));
  }
  // The step between the windows' timestamps is held to a second.
  clock_.RunFor(1500);
  EXPECT_EQ(render_.TakeFrameCount(), 10) << "the window ended exactly at its range end";
  const std::vector<int> reported = states();
  EXPECT_EQ(std::count(reported.begin(), reported.end(), VideoRender::kStatePlaying), 1)
      << "a second render thread started";
}

TEST(VideoRenderConfigTest, StoresSessionValuesAndResetsPerConnection) {
  VideoRender render;
  ASSERT_TRUE(render.Init());
  render.SetBufferTime(2000);
  EXPECT_FLOAT_EQ(render.buffer_time(), 2.0f);

  const std::vector<uint8_t> fits(256, 0x42);
  const std::vector<uint8_t> too_long(257, 0x42);
  EXPECT_TRUE(render.SetParameterSets(fits.data(), 256, fits.data(), 4));
  EXPECT_FALSE(render.SetParameterSets(too_long.data(), 257, fits.data(), 4));
  EXPECT_FALSE(render.SetParameterSets(fits.data(), 4, fits.data(), -1));
  EXPECT_TRUE(render.SetSequenceHeader(fits.data(), 256));
  EXPECT_FALSE(render.SetSequenceHeader(too_long.data(), 257));

  render.SetOrientation(1, 270, 1, 0);
  render.set_key_frame_seen(true);
  EXPECT_EQ(render.orientation(), 1);
  EXPECT_EQ(render.rotate(), 270);
  render.ResetConnectionState();
  EXPECT_EQ(render.orientation(), 0);
  EXPECT_EQ(render.rotate(), 0);
  EXPECT_FALSE(render.key_frame_seen());
  EXPECT_EQ(render.video_width(), 0);
  EXPECT_FLOAT_EQ(render.buffer_time(), 2.0f);
  render.UnInit();
  render.UnInit();  // A second UnInit is harmless.
}

}  // namespace
