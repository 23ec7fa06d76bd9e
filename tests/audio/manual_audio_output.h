// An output device whose pulls the test makes itself, at the device time it
// chooses: the controlled clock of the pacing tests. Sound itself is tested
// through SdlAudioOutput on SDL's disk driver.

#ifndef TESTS_AUDIO_MANUAL_AUDIO_OUTPUT_H_
#define TESTS_AUDIO_MANUAL_AUDIO_OUTPUT_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio/audio_output.h"

namespace audio_test {

class ManualAudioOutput : public AudioOutput {
 public:
  bool Open(AudioOutputCallback* callback, const char*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = callback;
    ++opens_;
    changed_.notify_all();
    return true;
  }
  bool OpenNullMode(AudioOutputCallback*) override { return false; }
  void Close() override {
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = nullptr;
  }
  void SetMute() override {}
  void SetUnMute() override {}
  void set_volume(unsigned short volume) override {
    if (volume <= kMaxVolume) {
      volume_ = volume;
    }
  }
  void set_wanted_latency_ns(int64_t latency_ns) override { wanted_latency_ns_ = latency_ns; }
  int64_t latency_ns() const override { return latency_ns_; }

  // What the client last asked for; the latency this device reports.
  int64_t wanted_latency_ns() const { return wanted_latency_ns_; }
  void set_latency_ns(int64_t latency_ns) { latency_ns_ = latency_ns; }

  // Waits until the device has been opened `count` times in all.
  bool WaitForOpens(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return opens_ >= count; });
  }

  // One pull of `size` bytes at device time `time`, into a zeroed buffer as
  // a device gives it. Empty while the device is closed.
  std::vector<uint8_t> Pull(int size, double time) {
    AudioOutputCallback* callback;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      callback = callback_;
    }
    if (callback == nullptr) {
      return {};
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(size), 0);
    callback->OnOutputData(nullptr, buffer.data(), size, time);
    return buffer;
  }

  // The same into a caller's buffer, allocating nothing.
  void PullInto(uint8_t* buffer, int size, double time) {
    AudioOutputCallback* callback;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      callback = callback_;
    }
    std::memset(buffer, 0, static_cast<size_t>(size));
    if (callback != nullptr) {
      callback->OnOutputData(nullptr, buffer, size, time);
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  AudioOutputCallback* callback_ = nullptr;
  int opens_ = 0;
  std::atomic<int64_t> wanted_latency_ns_{0};
  std::atomic<int64_t> latency_ns_{0};
};

}  // namespace audio_test

#endif  // TESTS_AUDIO_MANUAL_AUDIO_OUTPUT_H_
