// SdlAudioOutput: the output device on SDL2's audio subsystem (nothing else
// of SDL is initialised). 48 kHz, 2 channels, signed 16-bit, on the default
// output device or the one named in Open when SDL knows it. SDL's callback
// thread zeroes the buffer, asks the client for data with the seconds since
// the run thread started, and applies the gain; the run thread starts and
// stops the device.
//
// Volume and mute are a gain on the samples: volume in percent while unmuted,
// 0 while muted. Both are kept across Close and Open.
//
// InitOutput/UnInitOutput hold a process-wide idle device that plays silence
// from the framework's start to its shutdown, which also keeps desktop sound
// servers from suspending the sink between streams.

#ifndef SDK_AUDIO_SDL_SDL_AUDIO_OUTPUT_H_
#define SDK_AUDIO_SDL_SDL_AUDIO_OUTPUT_H_

#include <SDL2/SDL_audio.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/audio_output.h"
#include "waitable_event_posix.h"

class SdlAudioOutput : public AudioOutput {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;
  // The smallest buffer, and the default: 10 ms per pull, half an Opus
  // frame. A sound server buffers about one pull (SDL asks it for that).
  static constexpr int kDeviceFrames = 480;
  // The smallest through SDL's PulseAudio driver (15 ms). SDL asks the
  // server to hold one pull and the server asks for more once it holds
  // about half: at 10 ms each write had 5 ms to come back through the
  // server's own thread, which a busy machine often missed (an underrun of
  // the server's). The sound keeps its due time: the live render hands
  // samples over that much sooner.
  static constexpr int kPulseAudioDeviceFrames = 720;
  // Larger buffers are powers of two from 1024 frames (21 ms) to this
  // (85 ms): SDL's dummy driver keeps real-time pace at those sizes (and at
  // 480), but plays others up to 40 % slow (720 at 0.72 of real time).
  static constexpr int kMaxDeviceFrames = 4096;

  // The pull size for a wanted latency through SDL's `driver`: the largest
  // of those sizes within it, else the driver's smallest.
  static int DeviceFrames(int64_t latency_ns, const char* driver);

  SdlAudioOutput() = default;
  ~SdlAudioOutput() override;

  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  // The idle device; any thread, not concurrently with each other.
  static bool InitOutput();
  static void UnInitOutput();

  bool Open(AudioOutputCallback* callback, const char* device) override;
  // No null mode: SDL's dummy driver (SDL_AUDIODRIVER=dummy) already pulls at
  // real-time pace without a sound card.
  bool OpenNullMode(AudioOutputCallback* callback) override;
  void Close() override;
  void SetMute() override;
  void SetUnMute() override;
  void set_volume(unsigned short volume) override;
  void set_wanted_latency_ns(int64_t latency_ns) override { wanted_latency_ns_ = latency_ns; }

  // Whether the current run thread got real-time scheduling.
  bool realtime() const { return realtime_; }
  // SDL's own buffer, the one figure it gives: the device's pull size (a
  // sound server that SDL asks for one pull of latency buffers about that).
  int64_t latency_ns() const override { return latency_ns_; }

 private:
  static void OnSdlCallback(void* userdata, Uint8* stream, int len);
  static void* RunThread(void* self);
  void Run();
  // The gain now in force, in percent.
  unsigned gain() const;

  // Client thread (Open, Close).
  bool subsystem_ = false;
  SDL_AudioDeviceID device_ = 0;
  std::unique_ptr<WaitableEvent> event_;
  pthread_t thread_ = {};
  bool thread_started_ = false;
  bool realtime_ = false;
  int64_t wanted_latency_ns_ = 0;

  // Set before the device starts; read on SDL's callback thread.
  AudioOutputCallback* callback_ = nullptr;
  std::atomic<int64_t> start_time_ms_{0};
  std::atomic<int64_t> latency_ns_{0};

  std::atomic<bool> stop_{false};
  std::atomic<bool> muted_{false};
};

#endif  // SDK_AUDIO_SDL_SDL_AUDIO_OUTPUT_H_
