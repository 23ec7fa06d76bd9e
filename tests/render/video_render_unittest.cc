// The video render's schedule, catching up, dropping, buffering, queue bound,
// timeline and playback staging, run in simulated time with the real FFmpeg
// decoder on clips made by libx264 and a presenter that records what it was
// asked to do.

#include "video/video_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "packet.h"
#include "render/recording_surface.h"
#include "render/simulated_clock.h"
#include "test_clip.h"

namespace {

// The states as the render's state callback carries them.
constexpr int kStopped = static_cast<int>(talvor::PlayerState::Stopped);
constexpr int kPlaying = static_cast<int>(talvor::PlayerState::Playing);
constexpr int kBuffering = static_cast<int>(talvor::PlayerState::Buffering);

constexpr uint32_t kBase = 90000;       // RTP timestamp of the first frame.
constexpr uint32_t kFrameTicks = 3000;  // 30 frames per second at 90 kHz.
constexpr int kKeyInterval = 30;
constexpr int64_t kNsPerMs = 1'000'000;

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

class VideoRenderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Clip().frames.empty()) << "libx264 is missing";
    ASSERT_TRUE(render_.Init());
    render_.set_codec(talvor::VideoCodec::FFmpeg);
    render_.set_video_coding_format(talvor::VideoCodingFormat::H264);
    ASSERT_TRUE(render_.SetParameterSets(Clip().sps.data(), static_cast<int>(Clip().sps.size()),
                                         Clip().pps.data(), static_cast<int>(Clip().pps.size())));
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

  // Hands clip frame `index` to the render with `timestamp`, arriving now.
  void Feed(int index, uint32_t timestamp) {
    const std::vector<uint8_t>& bytes = Clip().frames[index];
    talvor::FramePtr frame = talvor::NewFrame(talvor::MediaType::Video, bytes.data(),
                                              static_cast<uint32_t>(bytes.size()), timestamp);
    frame->nal_type = bytes[4] & 0x1F;
    frame->key_frame = frame->nal_type == 5;
    frame->arrival_ns = clock_.now_ms() * kNsPerMs;
    render_.DoPacket(std::move(frame));
  }

  // The timeline's records from `first` on.
  std::vector<talvor::VideoFrameTimes> Records(uint64_t first = 0) {
    std::vector<talvor::VideoFrameTimes> records;
    for (uint64_t i = first; i < render_.timeline().written(); ++i) {
      talvor::VideoFrameTimes times;
      EXPECT_TRUE(render_.timeline().Read(i, &times)) << i;
      records.push_back(times);
    }
    return records;
  }

  static int DroppedIn(const std::vector<talvor::VideoFrameTimes>& records) {
    return static_cast<int>(std::count_if(records.begin(), records.end(), [](const auto& r) {
      return (r.flags & talvor::kVideoFrameDropped) != 0;
    }));
  }

  static std::vector<talvor::VideoFrameTimes> Presented(
      const std::vector<talvor::VideoFrameTimes>& records) {
    std::vector<talvor::VideoFrameTimes> presented;
    std::copy_if(records.begin(), records.end(), std::back_inserter(presented),
                 [](const auto& r) { return (r.flags & talvor::kVideoFramePresented) != 0; });
    return presented;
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
    talvor::FramePtr frame = talvor::NewFrame(talvor::MediaType::Video, bytes.data(),
                                              static_cast<uint32_t>(bytes.size()), timestamp);
    frame->nal_type = nal[0] & 0x1F;
    frame->arrival_ns = clock_.now_ms() * kNsPerMs;
    render_.DoPacket(std::move(frame));
  }

  // The `n`th Render call (from 1) blocks until Release: frames fed
  // meanwhile are all queued before the render looks at any of them.
  void HoldAtRender(int n) {
    surface_->set_on_render([this, n] {
      std::unique_lock<std::mutex> lock(hold_mutex_);
      if (++renders_ != n) {
        return;
      }
      held_ = true;
      hold_changed_.notify_all();
      hold_changed_.wait(lock, [this] { return released_; });
    });
  }
  bool WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(hold_mutex_);
    return hold_changed_.wait_for(lock, std::chrono::seconds(10), [this] { return held_; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(hold_mutex_);
      released_ = true;
    }
    hold_changed_.notify_all();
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
  VideoRender render_{&clock_};
  RecordingSurface* surface_ = nullptr;  // Owned by render_.
  std::mutex mutex_;
  std::vector<int> states_;                 // Guarded by mutex_.
  std::vector<std::pair<int, int>> sizes_;  // Guarded by mutex_.
  int restores_ = 0;                        // Guarded by mutex_.
  std::mutex hold_mutex_;
  std::condition_variable hold_changed_;
  int renders_ = 0;        // Guarded by hold_mutex_.
  bool held_ = false;      // Guarded by hold_mutex_.
  bool released_ = false;  // Guarded by hold_mutex_.
};

TEST_F(VideoRenderTest, BufferTimeZeroPlaysOnceTimeHasPassedAndNeverBuffers) {
  render_.SetBufferTime(0);
  ASSERT_TRUE(StartRender());
  Feed(0, kBase);
  clock_.RunFor(20);
  EXPECT_TRUE(states().empty()) << "one frame is no media time yet";
  Feed(1, kBase + kFrameTicks);
  clock_.RunFor(5);
  EXPECT_EQ(states(), std::vector<int>{kPlaying});
  clock_.RunFor(300);  // The queue runs dry.
  EXPECT_EQ(states(), std::vector<int>{kPlaying});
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
  EXPECT_EQ(states(), std::vector<int>{kPlaying});

  clock_.RunFor(1000);  // Nothing more arrives.
  EXPECT_EQ(states(), (std::vector<int>{kPlaying, kBuffering}));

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
  EXPECT_EQ(states(), (std::vector<int>{kPlaying, kBuffering, kPlaying}));
}

// Every presented frame went through each stage once, in order, on one clock.
void ExpectOrderedAndComplete(const std::vector<talvor::VideoFrameTimes>& records) {
  for (const auto& r : records) {
    if ((r.flags & talvor::kVideoFramePresented) == 0) {
      continue;
    }
    EXPECT_NE(r.arrival_ns, 0) << r.rtp_timestamp;
    EXPECT_NE(r.due_ns, 0) << r.rtp_timestamp;
    EXPECT_LE(r.arrival_ns, r.taken_ns) << r.rtp_timestamp;
    EXPECT_LE(r.taken_ns, r.decode_start_ns) << r.rtp_timestamp;
    EXPECT_LE(r.decode_start_ns, r.decode_end_ns) << r.rtp_timestamp;
    EXPECT_LE(r.decode_end_ns, r.present_ns) << r.rtp_timestamp;
    // Not on the screen before it is due (whole milliseconds of waiting).
    EXPECT_GE(r.present_ns + kNsPerMs, r.due_ns) << r.rtp_timestamp;
    EXPECT_TRUE((r.flags & talvor::kVideoFrameDecoded) != 0 &&
                (r.flags & talvor::kVideoFramePicture) != 0)
        << r.rtp_timestamp;
  }
}

struct BacklogCase {
  const char* name;
  unsigned read_cost_ms;  // 0: the decoder keeps up; 4: it does not.
  bool drops;
};

void PrintTo(const BacklogCase& c, std::ostream* os) {
  *os << c.name;
}

class BacklogTest : public VideoRenderTest, public testing::WithParamInterface<BacklogCase> {};

// Over a second of media at once, with buffer time 0.5: at the first whole
// second of received media the first frame is more than 0.7 s late. A decoder
// that keeps up decodes the backlog and shows its newest picture; one that
// does not (4 ms a step, a backlog of 30 frames) drops up to the next IDR that
// is no more than 0.7 s late and decodes from there.
TEST_P(BacklogTest, LateBacklogIsDecodedOrDroppedToNextIdr) {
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
  clock_.set_read_cost_ms(GetParam().read_cost_ms);
  render_.SetBufferTime(500);
  ASSERT_TRUE(StartRender());
  for (int i = first; i <= last; ++i) {
    Feed(i, kBase + kFrameTicks * static_cast<uint32_t>(i - first));
  }
  clock_.RunFor(3000);

  const std::vector<talvor::VideoFrameTimes> records = Records();
  ASSERT_EQ(records.size(), static_cast<size_t>(last - first + 1));
  // (The statistics' count starts again when the render buffers after the
  // backlog; the timeline keeps it.)
  if (GetParam().drops) {
    // The first frame is decoded: it tells how fast the decoder is.
    EXPECT_EQ(DroppedIn(records), next_idr - first - 1);
    for (int i = first + 1; i < next_idr; ++i) {
      EXPECT_EQ(records[i - first].flags & talvor::kVideoFrameDropped, talvor::kVideoFrameDropped)
          << i;
    }
  } else {
    EXPECT_EQ(DroppedIn(records), 0);
  }
  for (int i = next_idr; i <= last; ++i) {
    EXPECT_NE(records[i - first].flags & talvor::kVideoFrameDecoded, 0) << i;
  }
  // The backlog was due at once: the newest picture is shown, not every one.
  const std::vector<talvor::VideoFrameTimes> presented = Presented(records);
  ASSERT_FALSE(presented.empty());
  EXPECT_EQ(presented.back().rtp_timestamp, kBase + kFrameTicks * (last - first));
  EXPECT_LT(presented.size(), records.size() / 2);
  ExpectOrderedAndComplete(records);
}

const BacklogCase kBacklogCases[] = {
    {"decoder_keeps_up_decodes_everything", 0, false},
    {"slow_decoder_drops_to_next_idr", 4, true},
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         BacklogTest,
                         testing::ValuesIn(kBacklogCases),
                         [](const testing::TestParamInfo<BacklogCase>& info) {
                           return std::string(info.param.name);
                         });

struct LatenessCase {
  const char* name;
  uint32_t behind_ticks;  // How far the checked frame is behind the newest.
  unsigned read_cost_ms;  // 60: decoding one frame takes longer than the budget.
  int dropped;
};

void PrintTo(const LatenessCase& c, std::ostream* os) {
  *os << c.name;
}

class LatenessCheckTest : public VideoRenderTest,
                          public testing::WithParamInterface<LatenessCase> {};

// With buffer time 0 the margin is 0.2 s; the check comes when received
// media first reaches a whole second.
TEST_P(LatenessCheckTest, DropsOnlyBeyondBufferTimePlusMarginWhenDecoderLags) {
  clock_.set_read_cost_ms(GetParam().read_cost_ms);
  render_.SetBufferTime(0);
  HoldAtRender(2);
  ASSERT_TRUE(StartRender());
  FeedRange(0, 1);
  ASSERT_TRUE(WaitUntilHeld());
  const uint32_t checked = kBase + kFrameTicks + 90000;  // One second on.
  Feed(2, checked);
  Feed(3, checked + GetParam().behind_ticks);
  Release();
  clock_.RunFor(1200);
  EXPECT_EQ(DroppedIn(Records()), GetParam().dropped);
}

const LatenessCase kLatenessCases[] = {
    {"exactly_margin_is_kept", 18000, 60, 0},
    {"beyond_margin_drops_until_idr", 18900, 60, 2},
    {"beyond_margin_with_fast_decoder_catches_up", 18900, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         LatenessCheckTest,
                         testing::ValuesIn(kLatenessCases),
                         [](const testing::TestParamInfo<LatenessCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(VideoRenderTest, ParameterSetsAreNeitherDecodedNorRecorded) {
  render_.SetBufferTime(0);
  ASSERT_TRUE(StartRender());
  Feed(0, kBase);
  FeedParameterSet(Clip().sps, kBase + kFrameTicks / 2);
  FeedParameterSet(Clip().pps, kBase + kFrameTicks / 2);
  Feed(1, kBase + kFrameTicks);
  Feed(2, kBase + 2 * kFrameTicks);
  clock_.RunFor(300);
  EXPECT_EQ(render_.TakeFrameCount(), 3);
  const std::vector<talvor::VideoFrameTimes> records = Records();
  ASSERT_EQ(records.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].rtp_timestamp, kBase + kFrameTicks * i);
  }
}

struct ArrivalCase {
  const char* name;
  int buffer_ms;
  unsigned present_cost_ms;
  // Arrival of each frame, ms from the first, and its timestamp in frames.
  std::vector<std::pair<int, int>> arrivals;
};

void PrintTo(const ArrivalCase& c, std::ostream* os) {
  *os << c.name;
}

class ScheduleTest : public VideoRenderTest, public testing::WithParamInterface<ArrivalCase> {};

// Each frame is presented at the moment the schedule makes it due: its media
// time on the fastest path seen, plus the buffer time. Each frame is decoded
// as soon as the render takes it (a slow decode cannot make it late) and
// drawn early by what drawing took before, otherwise the picture comes that
// much later. At buffer time 0 that is its arrival: no frame that has
// arrived waits for anything but its own decoding.
TEST_P(ScheduleTest, FramesArePresentedWhenDueAndNeverHeldLonger) {
  const ArrivalCase& c = GetParam();
  surface_->set_on_render([this, &c] { clock_.Spend(c.present_cost_ms); });
  render_.SetBufferTime(c.buffer_ms);
  ASSERT_TRUE(StartRender());
  const int64_t start_ms = clock_.now_ms();
  std::vector<int64_t> expected_ms;
  int64_t lowest_transit_ms = INT64_MAX;
  int fed = 0;
  for (const auto& [arrival_ms, frame] : c.arrivals) {
    clock_.RunFor(
        static_cast<unsigned>(std::max<int64_t>(0, start_ms + arrival_ms - clock_.now_ms())));
    Feed(fed++, kBase + kFrameTicks * static_cast<uint32_t>(frame));
    const int64_t media_ms = frame * 100 / 3;
    lowest_transit_ms = std::min(lowest_transit_ms, arrival_ms - media_ms);
    expected_ms.push_back(start_ms + media_ms + lowest_transit_ms + c.buffer_ms);
  }
  clock_.RunFor(static_cast<unsigned>(c.buffer_ms) + 500);

  const std::vector<talvor::VideoFrameTimes> records = Records();
  ASSERT_EQ(records.size(), c.arrivals.size());
  ExpectOrderedAndComplete(records);
  int64_t previous_present_ms = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const talvor::VideoFrameTimes& r = records[i];
    ASSERT_NE(r.flags & talvor::kVideoFramePresented, 0) << i;
    // Not before the frame could be drawn, nor later than the presenter
    // needs once the frame before is out; whole milliseconds of waiting.
    const int64_t due_ms = std::max(expected_ms[i], r.arrival_ns / kNsPerMs);
    const int64_t ready_ms = std::max(due_ms, previous_present_ms);
    EXPECT_GE(r.present_ns / kNsPerMs, due_ms - 1) << i;  // Whole milliseconds in the test.
    EXPECT_LE(r.present_ns / kNsPerMs, ready_ms + c.present_cost_ms + 1) << i;
    EXPECT_LE(r.decode_start_ns, r.taken_ns + kNsPerMs) << i;
    previous_present_ms = r.present_ns / kNsPerMs;
  }
}

// Frame numbers give timestamps 33.3 ms apart.
const ArrivalCase kArrivalCases[] = {
    {"buffer_0_jittered_arrivals_shown_on_arrival",
     0,
     0,
     {{0, 0}, {40, 1}, {70, 2}, {100, 3}, {101, 4}, {175, 5}, {200, 6}, {234, 7}}},
    {"buffer_0_present_cost_is_not_added_to_the_next_frame",
     0,
     5,
     {{0, 0}, {33, 1}, {67, 2}, {100, 3}, {133, 4}}},
    {"buffer_0_timestamps_that_jump_and_step_back_do_not_freeze",
     0,
     0,
     {{0, 2}, {50, 3}, {100, 0}, {150, 600}, {200, 601}}},
    {"buffer_200_burst_after_100_ms_hold_spaced_by_timestamps",
     200,
     0,
     {{0, 0}, {33, 1}, {67, 2}, {100, 3}, {233, 4}, {233, 5}, {233, 6}, {234, 7}, {267, 8}}},
    {"buffer_1000_burst_after_500_ms_hold_spaced_by_timestamps",
     1000,
     3,
     {{0, 0},    {33, 1},   {67, 2},   {600, 3},  {600, 4},  {600, 5},  {600, 6},
      {600, 7},  {600, 8},  {600, 9},  {600, 10}, {600, 11}, {600, 12}, {600, 13},
      {600, 14}, {600, 15}, {600, 16}, {600, 17}, {600, 18}, {633, 19}}},
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         ScheduleTest,
                         testing::ValuesIn(kArrivalCases),
                         [](const testing::TestParamInfo<ArrivalCase>& info) {
                           return std::string(info.param.name);
                         });

// A 500 ms stall at buffer time 0, then the backlog at once: the render
// decodes the backlog (1 ms a step: it keeps up) without showing every
// picture, drops nothing although a lateness check falls into the catch-up,
// and the first frame after the backlog is shown as it arrives.
TEST_F(VideoRenderTest, CatchesUpAfterStallByDecodingWithoutDropping) {
  clock_.set_read_cost_ms(1);
  render_.SetBufferTime(0);
  ASSERT_TRUE(StartRender());
  const int64_t start_ms = clock_.now_ms();
  auto arrive = [&](int frame, int64_t at_ms) {
    clock_.RunFor(static_cast<unsigned>(std::max<int64_t>(0, start_ms + at_ms - clock_.now_ms())));
    Feed(frame, kBase + kFrameTicks * static_cast<uint32_t>(frame));
  };
  // The backlog must be queued whole before the render looks at it: the
  // render is held in presenting frame 27 meanwhile.
  HoldAtRender(28);
  // 0.9 s of media in real time; the backlog takes it past a whole second.
  for (int i = 0; i <= 27; ++i) {
    arrive(i, i * 100 / 3);
  }
  ASSERT_TRUE(WaitUntilHeld());
  const int64_t release_ms = 27 * 100 / 3 + 500;
  clock_.Spend(static_cast<unsigned>(start_ms + release_ms - clock_.now_ms()));
  for (int i = 28; i <= 42; ++i) {
    Feed(i, kBase + kFrameTicks * static_cast<uint32_t>(i));
  }
  Release();
  for (int i = 43; i <= 60; ++i) {
    arrive(i, i * 100 / 3 + 34);  // Just after the service's stall ends.
  }
  clock_.RunFor(200);

  const std::vector<talvor::VideoFrameTimes> records = Records();
  ASSERT_EQ(records.size(), 61u);
  ExpectOrderedAndComplete(records);
  EXPECT_EQ(DroppedIn(records), 0);
  for (const auto& r : records) {
    EXPECT_NE(r.flags & talvor::kVideoFrameDecoded, 0) << r.rtp_timestamp;
  }
  int shown_in_backlog = 0;
  for (int i = 28; i <= 42; ++i) {
    shown_in_backlog += (records[i].flags & talvor::kVideoFramePresented) != 0 ? 1 : 0;
  }
  EXPECT_LE(shown_in_backlog, 3);
  // Back on time: from frame 43 on every frame is shown within its own
  // handling (a few steps of 1 ms) of its arrival.
  for (int i = 43; i <= 60; ++i) {
    ASSERT_NE(records[i].flags & talvor::kVideoFramePresented, 0) << i;
    EXPECT_LE(records[i].present_ns - records[i].arrival_ns, 10 * kNsPerMs) << i;
  }
  // The newest frame of the backlog is shown within 100 ms of the release.
  ASSERT_NE(records[42].flags & talvor::kVideoFramePresented, 0);
  EXPECT_LE(records[42].present_ns / kNsPerMs - (start_ms + release_ms), 100);
}

struct QueueBoundCase {
  const char* name;
  int frames;           // Non-key frames sent before the key frame.
  uint32_t frame_size;  // 0: the clip's own frame.
};

void PrintTo(const QueueBoundCase& c, std::ostream* os) {
  *os << c.name;
}

class QueueBoundTest : public VideoRenderTest,
                       public testing::WithParamInterface<QueueBoundCase> {};

// A peer that sends faster than the render takes: at the bound the queue is
// emptied and frames are discarded up to the next key frame, all counted as
// dropped; from the key frame on, frames queue and play again.
TEST_P(QueueBoundTest, OverflowDropsUpToNextKeyFrame) {
  const QueueBoundCase& c = GetParam();
  const int idr = IdrIndices().front();
  const std::vector<uint8_t>& slice = Clip().frames[idr + 1];
  ASSERT_EQ(slice[4] & 0x1F, 1);
  std::vector<uint8_t> large(c.frame_size == 0 ? slice.size() : c.frame_size, 0x55);
  std::copy(slice.begin(), slice.end(), large.begin());
  // No render thread yet: nothing is taken from the queue.
  for (int i = 0; i < c.frames; ++i) {
    talvor::FramePtr frame = talvor::NewFrame(talvor::MediaType::Video, large.data(),
                                              static_cast<uint32_t>(large.size()), kBase);
    frame->nal_type = 1;
    frame->arrival_ns = clock_.now_ms() * kNsPerMs;
    render_.DoPacket(std::move(frame));
  }
  EXPECT_EQ(render_.dropped_frames(), static_cast<uint64_t>(c.frames));
  FeedRange(idr, idr + 3);
  EXPECT_EQ(render_.dropped_frames(), static_cast<uint64_t>(c.frames));
  render_.SetBufferTime(0);
  ASSERT_TRUE(StartRender());
  clock_.RunFor(300);
  EXPECT_EQ(render_.TakeFrameCount(), 4);
}

const QueueBoundCase kQueueBoundCases[] = {
    {"frame_count", static_cast<int>(VideoRender::kMaxQueuedFrames) + 100, 0},
    {"bytes", 40, 1 << 20},
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         QueueBoundTest,
                         testing::ValuesIn(kQueueBoundCases),
                         [](const testing::TestParamInfo<QueueBoundCase>& info) {
                           return std::string(info.param.name);
                         });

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

TEST_F(VideoRenderTest, SurfaceIsPreparedAndBlankedOnlyWhenItsThreadHasRun) {
  // Stopped: the surface may prepare, and a Stop has nothing to blank.
  render_.PrepareSurface();
  render_.Stop();
  EXPECT_EQ(surface_->calls(), (std::vector<std::string>{"Prepare"}));
  // Its thread draws: preparing is left alone; stopping blanks.
  ASSERT_TRUE(StartRender());
  render_.PrepareSurface();
  render_.Stop();
  EXPECT_EQ(surface_->CountOf("Prepare"), 1);
  EXPECT_EQ(surface_->CountOf("Restore"), 1);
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

// Regression: each picture waited a whole frame spacing after it was shown,
// so a recording played slower by its decode and present time.
TEST_F(PlaybackRenderTest, PicturesFollowTheScheduleWhateverTheirDecodeTime) {
  std::vector<double> shown;
  surface_->set_on_render([&] {
    shown.push_back(clock_.Now());
    clock_.Spend(10);  // Decoding and presenting take 10 ms of each 33 ms.
  });
  render_.SetTimeline(0, 0, 119 * kFrameTicks);
  ASSERT_TRUE(StartRender());
  FeedRange(0, 119);
  clock_.RunFor(5000);
  ASSERT_EQ(shown.size(), 120u);
  for (size_t i = 2; i < shown.size(); ++i) {
    // Due on the schedule anchored once the first picture is drawn (10 ms
    // after it began), to the millisecond.
    EXPECT_NEAR(shown[i] - shown[1], static_cast<double>(i - 1) / 30.0, 0.0015) << "picture " << i;
  }
  EXPECT_NEAR(shown[1] - shown[0], 1.0 / 30.0 + 0.010, 0.0015);
}

TEST_F(PlaybackRenderTest, BuffersForALeadPlaysAndStopsAfterTheEnd) {
  ASSERT_TRUE(StartRender());
  FeedRange(0, 20);  // 0.67 s: less than the lead of one second.
  clock_.RunFor(500);
  EXPECT_EQ(render_.TakeFrameCount(), 0);
  EXPECT_EQ(states(), (std::vector<int>{kBuffering}));
  FeedRange(21, 59);
  clock_.RunFor(2500);
  EXPECT_EQ(render_.TakeFrameCount(), 60);
  // Ran dry: buffering again, until the lead (now doubled) is queued or the
  // stream ends.
  FeedRange(60, 89);
  clock_.RunFor(1500);
  EXPECT_EQ(render_.TakeFrameCount(), 0);
  render_.SetEndOfStream();
  clock_.RunFor(1500);
  EXPECT_EQ(render_.TakeFrameCount(), 30);
  EXPECT_EQ(states(), (std::vector<int>{kBuffering, kPlaying, kBuffering, kPlaying, kStopped}));
  EXPECT_FLOAT_EQ(render_.duration(), 89.0f / 30.0f);
}

// Regression: staged frames waited for batches of 100, 200, 400 frames while
// the render had nothing to show.
TEST_F(PlaybackRenderTest, StagingBatchesNeverKeepTheRenderWaiting) {
  ASSERT_TRUE(StartRender());
  FeedRange(0, 149);  // No range end: only the batches would release them.
  clock_.RunFor(6000);
  EXPECT_EQ(render_.TakeFrameCount(), 150);
}

TEST_F(PlaybackRenderTest, StartWhileRunningKeepsThreadAndStartsNewTimelineStep) {
  render_.SetTimeline(0, 0, 9 * kFrameTicks);
  ASSERT_TRUE(StartRender());
  FeedRange(0, 9);
  clock_.RunFor(500);
  ASSERT_EQ(render_.TakeFrameCount(), 10);

  // The next window: a new connection whose timestamps start elsewhere.
  render_.SetTimeline(10 * kFrameTicks, 0, 19 * kFrameTicks);
  EXPECT_FALSE(render_.window_complete());
  ASSERT_TRUE(StartRender());
  const uint32_t other_base = 5000000;
  for (int i = 10; i <= 19; ++i) {
    Feed(i, other_base + kFrameTicks * static_cast<uint32_t>(i - 10));
  }
  EXPECT_TRUE(render_.window_complete());
  clock_.RunFor(1500);
  EXPECT_EQ(render_.TakeFrameCount(), 10);
  // Positions ran on across the windows: no pause at the boundary.
  EXPECT_FLOAT_EQ(render_.duration(), 19.0f / 30.0f);
  // Each ten-frame window is shorter than the lead: the render waits for
  // the next one.
  EXPECT_EQ(states(), (std::vector<int>{kBuffering, kPlaying, kBuffering, kPlaying, kBuffering}));
}

TEST_F(PlaybackRenderTest, QueuedFramesAreBoundedInBytesAndFreedOnceShown) {
  const std::vector<uint8_t> large(4 << 20, 0);
  for (int i = 0; i < 16; ++i) {
    render_.DoPacket(talvor::NewFrame(talvor::MediaType::Video, large.data(),
                                      static_cast<uint32_t>(large.size()),
                                      kBase + kFrameTicks * static_cast<uint32_t>(i)));
    EXPECT_FALSE(render_.PlaybackFull()) << "frame " << i;
  }
  render_.DoPacket(talvor::NewFrame(talvor::MediaType::Video, large.data(),
                                    static_cast<uint32_t>(large.size()), kBase + 16 * kFrameTicks));
  EXPECT_TRUE(render_.PlaybackFull());
  // Stopping frees the queue; the staged bytes go with ClearPlayback.
  render_.Stop();
  render_.ClearPlayback();
  EXPECT_FALSE(render_.PlaybackFull());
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
