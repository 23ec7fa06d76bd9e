// An AudioRender on a ManualAudioOutput, with its state reports collected.

#ifndef TESTS_AUDIO_RENDER_FIXTURE_H_
#define TESTS_AUDIO_RENDER_FIXTURE_H_

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_render.h"
#include "manual_audio_output.h"
#include "opus_fixture.h"
#include "support/wait_until.h"
#include "video/playback_schedule.h"
#include "video/render_clock.h"

namespace audio_test {

// The render's clock and the playback schedule's: time stands where the test
// sets it (a Puller moves it on 10 ms a pull). The render thread's waits are
// counted and last at most their length in real time, so its polls go on.
class SteppedClock : public RenderClock {
 public:
  double Now() override { return now_; }
  void Wait(unsigned ms) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waits_;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return woken_; });
    woken_ = false;
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    changed_.notify_all();
  }
  void Set(double seconds) { now_ = seconds; }
  int64_t now_ns() const { return static_cast<int64_t>(std::llround(now_ * 1e9)); }

  // Waits until `count` more waits have begun than when called: two show
  // that the render thread has looked again at what the test did first.
  bool WaitForWaits(uint64_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t target = waits_ + count;
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waits_ >= target; });
  }

 private:
  std::atomic<double> now_{100};
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t waits_ = 0;  // Guarded by mutex_.
  bool woken_ = false;  // Guarded by mutex_.
};

class RenderHarness {
 public:
  RenderHarness() {
    auto output = std::make_unique<ManualAudioOutput>();
    device_ = output.get();
    render_ = std::make_unique<AudioRender>(&clock_, std::move(output));
    render_->set_instance(this);
    render_->set_state_callback(&RenderHarness::OnState);
  }
  ~RenderHarness() { render_->UnInit(); }

  // A recording without video: the render drives the schedule, whose time
  // is the device's (the puller's) time, from 0.
  void UsePlaybackSchedule() {
    clock_.Set(0);
    schedule_.set_video(false);
    render_->set_playback_schedule(&schedule_);
  }
  // Playback: starts the render and waits until its thread lets the device
  // play (it waits on the clock only then).
  bool StartPlayback() {
    render_->set_stream_type(talvor::StreamType::Playback);
    return render_->Start() && device_->WaitForOpens(1) && clock_.WaitForWaits(1);
  }
  SteppedClock& clock() { return clock_; }

  AudioRender& render() { return *render_; }
  ManualAudioOutput& device() { return *device_; }

  // Starts a live render, makes the device's first pull (silence, before
  // playing) and waits until the render thread has begun counting frames.
  bool StartLive(int buffer_ms) {
    render_->set_stream_type(talvor::StreamType::Live);
    render_->SetBufferTime(buffer_ms);
    if (!render_->Init() || !render_->Start() || !device_->WaitForOpens(1)) {
      return false;
    }
    // Once it has seen that pull, the render thread counts received audio
    // from zero: a mark left in the count before the pull shows when that
    // has happened, so that no frame fed next is counted away. (The count
    // was zeroed before the device opened, and nothing is fed meanwhile.)
    std::atomic<float>& received = render_->stats()->received_duration;
    received = -1.0f;
    device_->Pull(kFrameBytes, 0);
    return test_support::WaitUntil([&] { return received == 0.0f; }, std::chrono::seconds(10));
  }

  // Frames `from` to `to`, stamped as arriving at `arrival_ns` (0: when the
  // render takes them).
  void Feed(const std::vector<Packet>& packets,
            size_t from,
            size_t to,
            uint32_t first_ts,
            int64_t arrival_ns = 0) {
    for (size_t i = from; i < to; ++i) {
      talvor::FramePtr frame =
          NewAudioFrame(packets[i], first_ts + static_cast<uint32_t>((i - from) * kFrameSamples));
      frame->arrival_ns = arrival_ns;
      render_->DoPacket(std::move(frame));
    }
  }

  std::vector<int> states() {
    std::lock_guard<std::mutex> lock(mutex_);
    return states_;
  }
  // Waits until `count` state reports have come.
  bool WaitForStates(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return states_.size() >= count; });
  }

 private:
  static void OnState(void* self, int state) {
    auto* harness = static_cast<RenderHarness*>(self);
    std::lock_guard<std::mutex> lock(harness->mutex_);
    harness->states_.push_back(state);
    harness->changed_.notify_all();
  }

  ManualAudioOutput* device_;
  SteppedClock clock_;
  PlaybackSchedule schedule_{&clock_};
  std::unique_ptr<AudioRender> render_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> states_;
};

// Pulls 10 ms at a time on its own thread, as a device's callback thread
// would, and keeps everything pulled.
class Puller {
 public:
  // With a clock, each pull first sets it to the pull's time.
  explicit Puller(ManualAudioOutput& device, SteppedClock* clock = nullptr)
      : device_(device), clock_(clock), thread_([this] { Run(); }) {}
  ~Puller() { Finish(); }

  void Finish() {
    done_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  std::vector<int16_t> pulled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pulled_;
  }
  // Waits until `samples` samples beyond the leading silence have come.
  bool WaitForSound(size_t samples) {
    return test_support::WaitUntil(
        [&] {
          std::lock_guard<std::mutex> lock(mutex_);
          return first_sound_ >= 0 && pulled_.size() - static_cast<size_t>(first_sound_) >= samples;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(5));
  }

 private:
  void Run() {
    double time = 0;
    while (!done_) {
      if (clock_ != nullptr) {
        clock_->Set(time);
      }
      const std::vector<uint8_t> bytes = device_.Pull(kFrameBytes / 2, time);
      time += 0.01;
      if (bytes.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      const auto* samples = reinterpret_cast<const int16_t*>(bytes.data());
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = 0; i < bytes.size() / 2; ++i) {
        if (first_sound_ < 0 && samples[i] != 0) {
          first_sound_ = static_cast<int64_t>(pulled_.size());
        }
        pulled_.push_back(samples[i]);
      }
    }
  }

  ManualAudioOutput& device_;
  SteppedClock* clock_;
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::vector<int16_t> pulled_;
  int64_t first_sound_ = -1;
  std::thread thread_;
};

// Whether `pulled` holds `reference` exactly, from the start of one of its
// 10 ms blocks (the leading ones being the silence before playing).
inline bool HoldsFromABlockStart(const std::vector<int16_t>& pulled,
                                 const std::vector<int16_t>& reference) {
  constexpr size_t kBlock = kFrameSamples;  // 480 frames of two samples
  for (size_t start = 0; start + reference.size() <= pulled.size(); start += kBlock) {
    if (std::equal(reference.begin(), reference.end(), pulled.begin() + start)) {
      return true;
    }
  }
  return false;
}

}  // namespace audio_test

#endif  // TESTS_AUDIO_RENDER_FIXTURE_H_
