// The audio output device: plays 48 kHz stereo signed 16-bit PCM (host byte
// order, left then right; 20 ms are 3840 bytes) and pulls that PCM from its
// client through AudioOutputCallback.
//
// Contract for a device:
// - Open and Close run on the client's thread (the audio render thread), in
//   that order, once per playing cycle; Close releases whatever a failed Open
//   left and may run twice.
// - OnOutputData runs on the device's own callback thread, only between Open
//   and the end of Close. The device zeroes the buffer before each call, so a
//   client that fills part of it leaves silence behind.
// - set_volume, SetMute and SetUnMute may come from any thread at any time.
//
// Mandatory for a device: Open, Close, SetMute, SetUnMute, set_volume, and
// calling OnOutputData.
// Optional: latency_ns (0 when the device does not report it);
// set_wanted_latency_ns (a device with one buffer size ignores it); OpenNullMode,
// which the engine never calls (a device without such a mode returns false);
// calling OnOutputReset, which the SDL device never does.

#ifndef SDK_AUDIO_AUDIO_OUTPUT_H_
#define SDK_AUDIO_AUDIO_OUTPUT_H_

#include <atomic>
#include <cstdint>

class AudioOutputCallback {
 public:
  virtual ~AudioOutputCallback() = default;
  // Optional for a device to call: the output was reset; the client starts
  // its cycle again.
  virtual void OnOutputReset() = 0;
  // Fill `size` bytes of `buffer`. `time` is the seconds since the device's
  // run thread started; `data` is always null.
  virtual void OnOutputData(char* data, unsigned char* buffer, int size, double time) = 0;
};

class AudioOutput {
 public:
  static constexpr unsigned short kDefaultVolume = 50;
  static constexpr unsigned short kMaxVolume = 100;

  virtual ~AudioOutput() = default;
  // Plays on the device named `device` when it exists, else on the default
  // output device (also for null).
  virtual bool Open(AudioOutputCallback* callback, const char* device) = 0;
  // Pulls without a device; false where a device offers no such mode.
  virtual bool OpenNullMode(AudioOutputCallback* callback) = 0;
  virtual void Close() = 0;
  virtual void SetMute() = 0;
  virtual void SetUnMute() = 0;
  // Gain in percent, 0 to 100; larger values are ignored.
  virtual void set_volume(unsigned short volume) = 0;
  // The buffering the client can afford from the next Open on: a device
  // takes the nearest it offers. More rides out longer scheduling delays of
  // the device's thread; the client hands samples that much earlier.
  virtual void set_wanted_latency_ns(int64_t /*latency_ns*/) {}
  // What the open device buffers beyond the samples just handed to it, as it
  // reports it; 0 when it does not. Read on the device's callback thread.
  virtual int64_t latency_ns() const { return 0; }

  unsigned short volume() const { return volume_.load(std::memory_order_relaxed); }

 protected:
  std::atomic<unsigned short> volume_{kDefaultVolume};
};

#endif  // SDK_AUDIO_AUDIO_OUTPUT_H_
