#include "audio/audio_render.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "realtime_refused.h"
#include "render_fixture.h"

namespace {

using audio_test::DecodeAll;
using audio_test::EncodeTone;
using audio_test::kFrameBytes;
using audio_test::kFrameSamples;
using audio_test::Packet;
using audio_test::Puller;
using audio_test::RenderHarness;

constexpr int kPlaying = 1;
constexpr int kBuffering = 2;

bool AllZero(const std::vector<uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// Where `part` begins in `whole`, in samples; -1 when it is not there.
long FindSamples(const std::vector<int16_t>& whole, const int16_t* part, size_t count) {
  const auto at = std::search(whole.begin(), whole.end(), part, part + count);
  return at == whole.end() ? -1 : static_cast<long>(at - whole.begin());
}

TEST(AudioRenderTest, LiveBufferingWaitsForMoreThanTheBufferTime) {
  // Received audio is summed in single precision, 0.02 per frame: 25 frames
  // pass 0.5 s, but 50 frames stay just below 1.0 s.
  struct Case {
    int buffer_ms;
    size_t frames_to_play;
  } cases[] = {{0, 1}, {500, 25}, {1000, 51}};
  const std::vector<Packet> packets = EncodeTone(51, 1000, 8000);
  for (const Case& c : cases) {
    RenderHarness harness;
    ASSERT_TRUE(harness.StartLive(c.buffer_ms));
    harness.Feed(packets, 0, c.frames_to_play - 1, 0);
    ASSERT_TRUE(harness.clock().WaitForWaits(2)) << "the render thread looked at the count";
    EXPECT_TRUE(harness.states().empty()) << c.buffer_ms << " ms";
    EXPECT_TRUE(AllZero(harness.device().Pull(kFrameBytes, 0.1))) << "silence while buffering";

    harness.Feed(packets, c.frames_to_play - 1, c.frames_to_play, 0);
    ASSERT_TRUE(harness.WaitForStates(1)) << c.buffer_ms << " ms";
    EXPECT_EQ(harness.states(), std::vector<int>{kPlaying});
    harness.render().Stop();
  }
}

TEST(AudioRenderTest, NegativeBufferTimeSkipsBuffering) {
  RenderHarness harness;
  ASSERT_TRUE(harness.StartLive(-1));
  ASSERT_TRUE(harness.WaitForStates(1));
  EXPECT_EQ(harness.states(), std::vector<int>{kPlaying});
}

// Starts a live render with `buffer_ms`, queues every frame at once (2 s of
// audio, so latency control arms), stamped as arriving at `arrival_ns` (0:
// now), and waits until it plays.
void QueueAtOnce(RenderHarness& harness,
                 int buffer_ms,
                 const std::vector<Packet>& packets,
                 int64_t arrival_ns = 0) {
  ASSERT_TRUE(harness.StartLive(buffer_ms));
  harness.Feed(packets, 0, packets.size(), 0, arrival_ns);
  ASSERT_TRUE(harness.WaitForStates(1));
}

TEST(AudioRenderTest, LateFramesAreDroppedOnlyWhileMoreThanABufferTimeIsQueued) {
  // All 100 frames arrived within moments of each other, 10 s before the
  // device asks for them. A late frame goes while more than
  // buffer / 0.02 frames stand behind it; the first one with fewer is played.
  // Below 20 ms the buffer time counts as 20 ms: frames are meant to wait
  // that long for late arrivals.
  struct Case {
    int buffer_ms;
    size_t left_behind;  // frames queued after the one played
  } cases[] = {{100, 6}, {200, 11}, {400, 21}, {10, 2}, {0, 2}, {-1, 2}};
  const std::vector<Packet> packets = EncodeTone(100, 1000, 8000);
  const std::vector<int16_t> reference = DecodeAll(packets);
  for (const Case& c : cases) {
    RenderHarness harness;
    QueueAtOnce(harness, c.buffer_ms, packets, harness.clock().now_ns() - 10'000'000'000);
    // 100 frames from the start of the timeline: 2 s.
    EXPECT_NEAR(harness.render().stats()->play_time, 2.0f, 1e-4f);
    const std::vector<uint8_t> pulled = harness.device().Pull(kFrameBytes, 10.0);

    const size_t played = packets.size() - 1 - c.left_behind;
    AudioRenderStats* stats = harness.render().stats();
    EXPECT_EQ(stats->dropped_frames, played) << c.buffer_ms << " ms";
    // A fresh decoder decoded that one frame.
    EXPECT_EQ(pulled,
              [&] {
                const std::vector<int16_t> alone = DecodeAll({packets[played]});
                std::vector<uint8_t> bytes(kFrameBytes);
                std::memcpy(bytes.data(), alone.data(), kFrameBytes);
                return bytes;
              }())
        << c.buffer_ms << " ms";
    // What is left is about the buffer time.
    EXPECT_FLOAT_EQ(stats->buffered, static_cast<float>(c.left_behind * 0.02));

    // Late again, but the queue is short now: played, nothing dropped.
    harness.device().Pull(kFrameBytes, 10.02);
    EXPECT_EQ(stats->dropped_frames, played);
    EXPECT_FLOAT_EQ(stats->buffered, static_cast<float>((c.left_behind - 1) * 0.02));
  }
}

TEST(AudioRenderTest, FramesInTimeAreNotDroppedHoweverLongTheQueue) {
  const std::vector<Packet> packets = EncodeTone(100, 1000, 8000);
  const std::vector<int16_t> reference = DecodeAll(packets);
  RenderHarness harness;
  // The device holds 50 ms: the first sound is taken 50 ms before it is
  // due, so before it has waited the buffer time.
  harness.device().set_latency_ns(50'000'000);
  QueueAtOnce(harness, 200, packets);
  // The device has counted 10 s since it opened, long before the frames
  // came: what they waited is counted from their arrival, not from that.
  // Silence until the first sound is due (the device's time moves on 20 ms
  // a pull meanwhile), then the frames one after another in quick pulls.
  // The pull before the first that holds sound is kept too: the sound may
  // begin with samples that are 0.
  std::vector<uint8_t> pulled;
  std::vector<uint8_t> previous;
  for (int pulls = 0; pulls < 100 && pulled.size() < 10u * kFrameBytes; ++pulls) {
    const std::vector<uint8_t> pull = harness.device().Pull(kFrameBytes, 10.0);
    if (pulled.empty() && !AllZero(pull)) {
      pulled = previous;
    }
    if (!pulled.empty()) {
      pulled.insert(pulled.end(), pull.begin(), pull.end());
    } else {
      harness.clock().Set(harness.clock().Now() + 0.02);
    }
    previous = pull;
  }
  ASSERT_GE(pulled.size(), 10u * kFrameBytes) << "no sound within 100 pulls";
  EXPECT_EQ(harness.render().stats()->dropped_frames, 0u);
  std::vector<int16_t> samples(pulled.size() / 2);
  std::memcpy(samples.data(), pulled.data(), pulled.size());
  const long start = FindSamples(samples, reference.data(), kFrameBytes / 2);
  ASSERT_GE(start, 0) << "the first frame is not in the pulls";
  EXPECT_TRUE(std::equal(samples.begin() + start, samples.end(), reference.begin()));
}

TEST(AudioRenderTest, LiveSoundLeavesABufferingDeviceWhenDue) {
  // Buffer 1 s: the device is asked to buffer a quarter of it, bounded to
  // 80 ms, and says it does. Playing begins early enough that the first
  // sound can wait in silence for its due time, 1 s after it arrived, less
  // the 80 ms the device holds; then the sound runs on without a gap.
  const std::vector<Packet> packets = EncodeTone(60, 1000, 8000);
  const std::vector<int16_t> reference = DecodeAll(packets);
  RenderHarness harness;
  harness.device().set_latency_ns(80'000'000);
  ASSERT_TRUE(harness.StartLive(1000));
  EXPECT_EQ(harness.device().wanted_latency_ns(), 80'000'000);
  const int64_t arrival_ns = harness.clock().now_ns();
  harness.Feed(packets, 0, packets.size(), 0, arrival_ns);
  ASSERT_TRUE(harness.WaitForStates(1));

  // The pull comes 30 ms after the frames arrived: the silence ahead of the
  // first frame is what is left until it is due to be handed over, in whole
  // samples.
  harness.clock().Set(harness.clock().Now() + 0.03);
  const int64_t handed_ns = arrival_ns + 1'000'000'000 - 80'000'000;
  const std::vector<uint8_t> bytes = harness.device().Pull(50 * kFrameBytes, 0);
  std::vector<int16_t> pulled(bytes.size() / 2);
  std::memcpy(pulled.data(), bytes.data(), bytes.size());

  const size_t one_frame = kFrameBytes / 2;
  const long start = FindSamples(pulled, reference.data(), one_frame);
  ASSERT_GE(start, 0) << "the first frame is not in the pull";
  const double silence_ms = static_cast<double>(start / 2) / 48.0;
  EXPECT_NEAR(silence_ms, static_cast<double>(handed_ns - harness.clock().now_ns()) / 1e6, 0.05);
  EXPECT_TRUE(
      std::all_of(pulled.begin(), pulled.begin() + start, [](int16_t v) { return v == 0; }));
  const size_t follows = std::min(pulled.size() - static_cast<size_t>(start), reference.size());
  EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + static_cast<long>(follows),
                         pulled.begin() + start))
      << "the frames after the first follow it without a gap";
  EXPECT_EQ(harness.render().stats()->dropped_frames, 0u);
}

TEST(AudioRenderTest, PlaybackFollowsTheScheduleAndPassesOverTheOverlap) {
  // Window one: frames 0..9 on positions 0..9 x 960, its end at 9 x 960.
  // Window two: frames 5..14 again from position 5 x 960, its end at 14 x 960,
  // with RTP timestamps of another base. Played: each frame once, in order.
  const std::vector<Packet> packets = EncodeTone(15, 1000, 8000);
  const std::vector<int16_t> reference = DecodeAll(packets);
  RenderHarness harness;
  AudioRender& render = harness.render();
  harness.UsePlaybackSchedule();
  ASSERT_TRUE(render.Init());
  render.SetTimeline(0, 0, 9 * kFrameSamples);
  ASSERT_TRUE(harness.StartPlayback());

  harness.Feed(packets, 0, 9, 4000);
  for (int i = 0; i < 10; ++i) {
    harness.clock().Set(0.01 * i);
    const std::vector<uint8_t> early = harness.device().Pull(kFrameBytes / 2, 0.01 * i);
    EXPECT_TRUE(std::all_of(early.begin(), early.end(), [](uint8_t b) { return b == 0; }))
        << "nothing is heard before the lead (or the window) is complete";
  }
  EXPECT_FALSE(render.Finish());

  harness.Feed(packets, 9, 10, 4000 + 9 * kFrameSamples);
  EXPECT_TRUE(render.Finish());
  render.set_finish(false);
  render.SetTimeline(5 * kFrameSamples, 5 * kFrameSamples, 14 * kFrameSamples);
  harness.Feed(packets, 5, 15, 0xFFFFF000);  // the RTP timestamps wrap on the way
  EXPECT_TRUE(render.Finish());
  render.SetEndOfStream();

  Puller puller(harness.device(), &harness.clock());
  ASSERT_TRUE(puller.WaitForSound(reference.size() - 2 * kFrameSamples));
  // Everything received has been played.
  ASSERT_TRUE(test_support::WaitUntil([&] { return render.stats()->buffered == 0.0f; },
                                      std::chrono::seconds(10), std::chrono::milliseconds(1)));
  // The overlap was passed over, not counted as lost.
  EXPECT_EQ(render.stats()->dropped_frames, 0u);
  render.Stop();
  puller.Finish();

  const std::vector<int16_t> pulled = puller.pulled();
  EXPECT_TRUE(audio_test::HoldsFromABlockStart(pulled, reference));
}

// A pull never waits for a frame: one that finds the queue empty is silence
// at once and one underrun; frames that come later play from the next pull,
// the first after the margin for late arrivals (20 ms past its due time at a
// buffer time below that), the next without a gap.
TEST(AudioRenderTest, AnEmptyQueueIsSilenceAtOnceAndLateFramesPlayFromTheNextPull) {
  const std::vector<Packet> packets = EncodeTone(2, 1000, 8000);
  const std::vector<int16_t> reference = DecodeAll(packets);
  RenderHarness harness;
  ASSERT_TRUE(harness.StartLive(0));
  harness.Feed(packets, 0, 1, 0);
  ASSERT_TRUE(harness.WaitForStates(1));
  // The first frame plays; the second is not there when its turn comes.
  harness.clock().Set(harness.clock().Now() + 0.02);
  auto pull =
      std::async(std::launch::async, [&] { return harness.device().Pull(2 * kFrameBytes, 1); });
  ASSERT_EQ(pull.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "the pull waited for data";
  const std::vector<uint8_t> first = pull.get();
  EXPECT_EQ(std::memcmp(first.data(), reference.data(), kFrameBytes), 0);
  EXPECT_TRUE(AllZero({first.begin() + kFrameBytes, first.end()}));
  EXPECT_EQ(harness.render().underruns(), 1u);

  // The second frame comes 40 ms late: it plays from the next pull, at once.
  harness.clock().Set(harness.clock().Now() + 0.04);
  harness.Feed(packets, 1, 2, kFrameSamples);
  const std::vector<uint8_t> second = harness.device().Pull(kFrameBytes, 1.01);
  EXPECT_EQ(std::memcmp(second.data(), reference.data() + kFrameBytes / 2, kFrameBytes), 0);

  const talvor::AudioTimeline& timeline = harness.render().timeline();
  ASSERT_EQ(timeline.written(), 3u);
  talvor::AudioFrameTimes records[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(timeline.Read(i, &records[i]));
  }
  EXPECT_EQ(records[0].flags, talvor::kAudioFramePlayed);
  EXPECT_EQ(records[1].flags, talvor::kAudioFrameUnderrun);
  EXPECT_EQ(records[2].flags, talvor::kAudioFramePlayed);
  EXPECT_EQ(records[2].handed_ns, records[2].arrival_ns);
  EXPECT_EQ(harness.render().underruns(), 1u);
}

TEST(AudioRenderTest, FirstSoundLeavesNoSoonerThanTheJitterMarginAfterItsArrival) {
  // The device holds 5 ms. The first frame arrives on the fastest path (its
  // due time is its arrival plus the buffer time) and is pulled at once: the
  // silence ahead of it lasts until it is meant to leave the device, 20 ms
  // after arrival at the least, less what the device holds.
  struct Case {
    int buffer_ms;
    double leaves_after_ms;
  } cases[] = {{-1, 20}, {0, 20}, {10, 20}, {50, 50}};
  const std::vector<Packet> packets = EncodeTone(3, 1000, 8000);
  const std::vector<int16_t> reference = DecodeAll(packets);
  for (const Case& c : cases) {
    RenderHarness harness;
    harness.device().set_latency_ns(5'000'000);
    ASSERT_TRUE(harness.StartLive(c.buffer_ms));
    harness.Feed(packets, 0, packets.size(), 0, harness.clock().now_ns());
    ASSERT_TRUE(harness.WaitForStates(1));
    const std::vector<uint8_t> bytes = harness.device().Pull(10 * kFrameBytes, 0);
    std::vector<int16_t> pulled(bytes.size() / 2);
    std::memcpy(pulled.data(), bytes.data(), bytes.size());
    const long start = FindSamples(pulled, reference.data(), kFrameBytes / 2);
    ASSERT_GE(start, 0) << c.buffer_ms << " ms";
    EXPECT_NEAR(static_cast<double>(start / 2) / 48.0, c.leaves_after_ms - 5, 0.05)
        << c.buffer_ms << " ms";
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), pulled.begin() + start))
        << "the frames follow the first without a gap";
  }
}

TEST(AudioRenderTest, OutputResetReportsBufferingAndReopensTheDevice) {
  RenderHarness harness;
  ASSERT_TRUE(harness.StartLive(-1));
  ASSERT_TRUE(harness.WaitForStates(1));
  harness.render().OnOutputReset();
  ASSERT_TRUE(harness.device().WaitForOpens(2));
  // The device has pulled before, so the new cycle plays at once.
  ASSERT_TRUE(harness.WaitForStates(3));
  EXPECT_EQ(harness.states(), (std::vector<int>{kPlaying, kBuffering, kPlaying}));
}

TEST(AudioRenderTest, QueuesAreBounded) {
  const Packet packet = EncodeTone(1, 1000, 8000)[0];
  constexpr size_t kLive = AudioRender::kMaxLiveFrames;
  // Playback: frames up to the byte bound, then the newest go.
  const size_t playback =
      std::min(AudioRender::kMaxPlaybackFrames,
               static_cast<size_t>(AudioRender::kMaxPlaybackBytes) / packet.size());
  struct Case {
    const char* name;
    talvor::StreamType type;
    size_t frames;
    uint64_t dropped;
  } cases[] = {
      {"live queue: the oldest go", talvor::StreamType::Live, kLive + 5, 5},
      {"unplayed recording: the newest go", talvor::StreamType::Playback, playback + 5, 5},
  };
  for (const Case& c : cases) {
    RenderHarness harness;
    AudioRender& render = harness.render();
    ASSERT_TRUE(render.Init());
    render.set_stream_type(c.type);
    render.SetTimeline(0, 0, static_cast<int64_t>(c.frames - 1) * kFrameSamples);
    for (size_t i = 0; i < c.frames; ++i) {
      render.DoPacket(audio_test::NewAudioFrame(packet, static_cast<uint32_t>(i * kFrameSamples)));
    }
    EXPECT_EQ(render.stats()->dropped_frames, c.dropped) << c.name;
    if (c.type == talvor::StreamType::Playback) {
      EXPECT_TRUE(render.Finish()) << c.name;
      EXPECT_TRUE(render.PlaybackFull()) << c.name;
    }
  }
}

TEST(AudioRenderTest, LiveStartsWhenRealtimeSchedulingIsRefused) {
  audio_test::RunWithoutRealtimePrivilege([] {
    RenderHarness harness;
    ASSERT_TRUE(harness.StartLive(-1));
    EXPECT_TRUE(harness.WaitForStates(1));
    harness.render().Stop();
  });
}

TEST(AudioRenderTest, VolumeGoesThroughTheOutput) {
  AudioRender render;
  EXPECT_EQ(render.volume(), 0) << "no output before Init";
  render.SetVolume(80);
  render.SetMute();
  ASSERT_TRUE(render.Init());
  EXPECT_EQ(render.volume(), 50);
  render.SetVolume(101);
  EXPECT_EQ(render.volume(), 50);
  render.SetVolume(70);
  EXPECT_EQ(render.volume(), 70);
  render.UnInit();
  render.UnInit();
  EXPECT_EQ(render.volume(), 0);
}

TEST(AudioRenderTest, StartNeedsInit) {
  AudioRender render;
  EXPECT_FALSE(render.Start());
  render.Stop();
  render.DoPacket(nullptr);
}

}  // namespace
