// The output path runs on the device's real-time thread: it must allocate
// nothing and hold no lock while it decodes or calls back. This executable
// counts the C++ heap allocations made on the pulling thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "audio/audio_render.h"
#include "render_fixture.h"

namespace {

thread_local bool t_counting = false;
std::atomic<int> g_allocations{0};

void* Allocate(size_t size) {
  if (t_counting) {
    ++g_allocations;
  }
  void* p = std::malloc(size > 0 ? size : 1);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  return p;
}

// Out of line, so GCC does not pair an inlined standard operator new with
// this free and warn of a mismatch that the replacements below rule out.
[[gnu::noinline]] void Release(void* p) noexcept {
  std::free(p);
}

}  // namespace

void* operator new(size_t size) {
  return Allocate(size);
}
void* operator new[](size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, size_t) noexcept {
  Release(p);
}

namespace {

using audio_test::EncodeTone;
using audio_test::kFrameBytes;
using audio_test::kFrameSamples;
using audio_test::Packet;
using audio_test::RenderHarness;

// Makes `pulls` 10 ms pulls at device time `time` on this thread while
// counting allocations.
int AllocationsDuringPulls(RenderHarness& harness, int pulls, double time) {
  alignas(16) static uint8_t buffer[kFrameBytes / 2];
  g_allocations = 0;
  t_counting = true;
  for (int i = 0; i < pulls; ++i) {
    harness.device().PullInto(buffer, sizeof(buffer), time);
  }
  t_counting = false;
  return g_allocations;
}

TEST(AudioRenderOutputPathTest, CountingSeesAnAllocation) {
  g_allocations = 0;
  t_counting = true;
  // Through a volatile pointer: the compiler may otherwise leave out a
  // new-expression whose result nothing uses.
  int* volatile allocated = new int(1);
  delete allocated;
  t_counting = false;
  EXPECT_EQ(g_allocations, 1);
}

TEST(AudioRenderOutputPathTest, LivePathAllocatesNothing) {
  const std::vector<Packet> packets = EncodeTone(100, 1000, 8000);
  RenderHarness harness;
  harness.render().set_waveform_callback([](void*, short) {});
  // No buffer time: every frame is due on arrival, and has waited a second
  // when the pulls come. Latency control drops all but the last three, which
  // are played in six pulls; the two after find the queue empty (an underrun
  // each).
  ASSERT_TRUE(harness.StartLive(0));
  harness.Feed(packets, 0, packets.size(), 0);
  ASSERT_TRUE(harness.WaitForStates(1));
  harness.clock().Set(harness.clock().Now() + 1.0);
  EXPECT_EQ(AllocationsDuringPulls(harness, 8, 0.0), 0);
  EXPECT_EQ(harness.render().stats()->dropped_frames, 97u);
  EXPECT_EQ(harness.render().underruns(), 2u);
  EXPECT_EQ(harness.render().stats()->last_decoded_timestamp, 99u * kFrameSamples);
}

TEST(AudioRenderOutputPathTest, PlaybackPathAllocatesNothing) {
  const std::vector<Packet> packets = EncodeTone(40, 1000, 8000);
  RenderHarness harness;
  AudioRender& render = harness.render();
  harness.UsePlaybackSchedule();
  ASSERT_TRUE(render.Init());
  render.SetTimeline(0, 0, 39 * kFrameSamples);
  ASSERT_TRUE(harness.StartPlayback());
  harness.Feed(packets, 0, packets.size(), 0);
  EXPECT_EQ(AllocationsDuringPulls(harness, 60, 0.0), 0);
}

// A waveform callback that has another thread hand the render a frame (which
// takes the play lock) and waits for it: this only returns if the output
// path holds no lock while it calls back.
class LockProbe {
 public:
  explicit LockProbe(AudioRender& render, const Packet& packet)
      : render_(render), packet_(packet) {}

  // The instance pointer belongs to the harness's state callback.
  static void OnWaveform(void*, short) { current_->Probe(); }
  static LockProbe* current_;

  int probes() const { return probes_; }
  int blocked() const { return blocked_; }

 private:
  void Probe() {
    ++probes_;
    // A feeder stuck on a held lock is joined only after the pull returned.
    feeders_.emplace_back([this] {
      render_.DoPacket(audio_test::NewAudioFrame(packet_, 0));
      std::lock_guard<std::mutex> lock(mutex_);
      fed_ = true;
      done_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    if (!done_.wait_for(lock, std::chrono::seconds(2), [&] { return fed_; })) {
      ++blocked_;
    }
    fed_ = false;
  }

 public:
  ~LockProbe() {
    for (std::thread& feeder : feeders_) {
      feeder.join();
    }
  }

 private:
  AudioRender& render_;
  const Packet& packet_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool fed_ = false;
  int probes_ = 0;
  int blocked_ = 0;
  std::vector<std::thread> feeders_;
};

LockProbe* LockProbe::current_ = nullptr;

TEST(AudioRenderOutputPathTest, NoLockIsHeldWhileCallingBack) {
  const std::vector<Packet> packets = EncodeTone(20, 1000, 8000);
  for (talvor::StreamType type : {talvor::StreamType::Live, talvor::StreamType::Playback}) {
    RenderHarness harness;
    AudioRender& render = harness.render();
    LockProbe probe(render, packets[0]);
    LockProbe::current_ = &probe;
    render.set_waveform_callback(&LockProbe::OnWaveform);
    if (type == talvor::StreamType::Live) {
      ASSERT_TRUE(harness.StartLive(-1));
    } else {
      harness.UsePlaybackSchedule();
      ASSERT_TRUE(render.Init());
      render.SetTimeline(0, 0, 19 * kFrameSamples);
      ASSERT_TRUE(harness.StartPlayback());
    }
    harness.Feed(packets, 0, packets.size(), 0);
    // Live frames that arrived a second ago are late: the pull plays them.
    harness.clock().Set(harness.clock().Now() + 1.0);
    uint8_t buffer[kFrameBytes];
    harness.device().PullInto(buffer, sizeof(buffer), 0);
    render.Stop();
    EXPECT_GT(probe.probes(), 0);
    EXPECT_EQ(probe.blocked(), 0);
  }
}

}  // namespace
