// AudioRender: sits between the receive loop and the output device. The
// receive loop hands it one audio frame per RTP packet (DoPacket); the device
// pulls PCM from it (OnOutputData); its own render thread opens and closes the
// device and decides when playing begins.
//
// Live streams: frames queue in arrival order and are decoded only when the
// device asks for data. Playing begins once more than the buffer time of audio
// has arrived; afterwards frames that waited longer than the buffer time are
// dropped while the queue is long, so latency stays near the buffer time.
// Playback streams: frames are placed on a 48 kHz timeline, held back until
// the window asked of the service has fully arrived, then decoded and played
// in order; frames overlapping what was already played are passed over.
// Both kinds of frame are Opus packets.
//
// Threads and calls:
// - stream thread: set_stream_type, SetTimeline, Start, Stop, DoPacket,
//   Finish, set_finish; Init and UnInit from the pull stream's owner.
// - render thread (Start to Stop): the device's Open and Close, state callbacks.
// - device callback thread: OnOutputData (decoding, waveform callback).
// - statistics thread: stats(), read without a lock.
// - host thread: SetVolume, volume, SetMute, SetUnMute, SetBufferTime.
// Host hooks are set before the stream starts. No lock is held while decoding
// or calling back; the cache lock is taken before the play lock.
//
// Frames passed to DoPacket belong to the render from then on and are freed
// with talvor::FreeFrame. The queues are bounded (kMaxLiveFrames,
// kMaxPlaybackFrames); what does not fit is discarded and counted in
// dropped_frames.

#ifndef SDK_AUDIO_AUDIO_RENDER_H_
#define SDK_AUDIO_AUDIO_RENDER_H_

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "audio/audio_decoder.h"
#include "audio/audio_output.h"
#include "audio/frame_queue.h"
#include "packet.h"
#include "waitable_event_posix.h"

// Written by the stream thread and the device's callback thread, read by the
// statistics thread without a lock: every member is read and written whole.
struct AudioRenderStats {
  // Live: presentation position / 48000 + received duration, in seconds.
  std::atomic<float> play_time{0};
  // Arrival of the first frame of the live cycle, ms since the Unix epoch.
  std::atomic<int64_t> base_time{0};
  // Playback: RTP timestamp of the previous frame received.
  std::atomic<uint32_t> previous_timestamp{0};
  std::atomic<uint32_t> last_received_timestamp{0};
  // Seconds of audio received but not yet played.
  std::atomic<float> buffered{0};
  // Live latency control armed.
  std::atomic<bool> latency_check{false};
  std::atomic<uint32_t> last_decoded_timestamp{0};
  // Seconds: 0.02 added in single precision per live frame received.
  std::atomic<float> received_duration{0};
  // Frames discarded by latency control or at a queue's bound.
  std::atomic<uint64_t> dropped_frames{0};

  void Zero();
};

class AudioRender : public AudioOutputCallback {
 public:
  using StateCallback = void (*)(void* instance, int state);
  using WaveformCallback = void (*)(void* instance, short value);

  // Live: 300 s of 20 ms frames waiting to be played.
  static constexpr size_t kMaxLiveFrames = 15000;
  // Playback, per queue: about 43 minutes, more than the longest window the
  // pull stream asks for (2048 s).
  static constexpr size_t kMaxPlaybackFrames = 131072;

  // Plays through an SdlAudioOutput created by Init.
  AudioRender();
  // Plays through `output` instead: a device whose pulls the caller drives.
  explicit AudioRender(std::unique_ptr<AudioOutput> output);
  ~AudioRender() override;

  AudioRender(const AudioRender&) = delete;
  AudioRender& operator=(const AudioRender&) = delete;

  // The process-wide idle device, from the framework's start to its shutdown.
  static bool InitOutput();
  static void UnInitOutput();

  bool Init();
  // Stops the render if it still runs; may follow a failed Init or run twice.
  void UnInit();

  void set_instance(void* instance) { instance_ = instance; }
  void set_state_callback(StateCallback callback) { state_callback_ = callback; }
  void set_waveform_callback(WaveformCallback callback) { waveform_callback_ = callback; }

  void set_stream_type(talvor::StreamType type) { stream_type_ = type; }
  // The receive loop marks the next frame as the first of a playback
  // connection's window.
  void set_first_frame(bool first) { first_frame_ = first; }
  // The audio timeline of the coming connection of a playback stream, in RTP
  // 48 kHz units: frames are placed from `presentation_start`, and the window
  // is complete when a frame lands on `range_end`. The connection's first
  // frame takes the new presentation start.
  void SetTimeline(int64_t presentation_start, int64_t range_start, int64_t range_end);

  // False when the decoder cannot be opened or no render thread started.
  bool Start();
  void Stop();
  // Playback: forgets the window arriving, the timeline and what was
  // played, for a recording played from its start. The render is stopped.
  void ClearPlayback();
  // Takes ownership of `frame`.
  void DoPacket(talvor::Frame* frame);

  void OnOutputReset() override;
  void OnOutputData(char* data, unsigned char* buffer, int size, double time) override;

  bool Finish() const { return finish_; }
  void set_finish(bool finish) { finish_ = finish; }

  // Buffer time in milliseconds; negative skips live buffering.
  void SetBufferTime(int ms) { buffer_time_ = static_cast<float>(ms) / 1000.0f; }
  float buffer_time() const { return buffer_time_; }
  void SetVolume(unsigned short volume);
  // The output's volume in percent, 0 without an output.
  unsigned short volume() const;
  void SetMute();
  void SetUnMute();

  AudioRenderStats* stats() { return &stats_; }

 private:
  static constexpr int kAccumulatorBytes = 192000;  // 1 s of 48 kHz stereo 16-bit.
  // Larger pulls are served in pieces, so one piece and one decoded packet
  // always fit in the accumulator.
  static constexpr int kMaxPullBytes = kAccumulatorBytes / 2;

  static void* LiveThread(void* self);
  static void* PlaybackThread(void* self);
  void LiveCycle();
  void PlaybackCycle();
  // Waits until stop or reset; reports buffering for a reset.
  void PlayUntilStopOrReset();
  void ReportState(int state);

  void DoLivePacket(talvor::Frame* frame);
  void DoPlaybackPacket(talvor::Frame* frame);
  void FreePlayQueue();

  void FillLive(unsigned char* buffer, int size, double time);
  void FillPlayback(unsigned char* buffer, int size);
  // Decodes `frame`, appends its PCM if it fits and reports its level.
  void Play(const talvor::Frame* frame);
  // Moves `size` bytes (or all held, then silence) into `buffer`.
  void TakeFromAccumulator(unsigned char* buffer, int size);

  // Host hooks: written before the stream starts.
  void* instance_ = nullptr;
  StateCallback state_callback_ = nullptr;
  WaveformCallback waveform_callback_ = nullptr;

  std::atomic<float> buffer_time_{0};
  std::atomic<talvor::StreamType> stream_type_{talvor::StreamType::Playback};

  // Created by Init, released by UnInit.
  std::unique_ptr<AudioDecoder> decoder_;
  std::unique_ptr<AudioOutput> output_;
  std::unique_ptr<WaitableEvent> control_event_;  // Wakes the render thread.
  std::unique_ptr<WaitableEvent> data_event_;     // Only for 1 ms waits of the output path.

  std::mutex cache_mutex_;  // Taken before play_mutex_ when both are needed.
  FrameQueue cache_queue_;  // Guarded by cache_mutex_. Playback: the window arriving.
  std::mutex play_mutex_;
  FrameQueue play_queue_;  // Guarded by play_mutex_.
  size_t read_index_ = 0;  // Guarded by play_mutex_. Playback: next frame to examine.

  // Stream thread.
  pthread_t thread_ = {};
  bool thread_started_ = false;
  int64_t position_ = 0;    // Playback: timeline position of the latest frame.
  int64_t window_end_ = 0;  // Playback: position of the window's last frame.

  // Device callback thread; reset by Start and by the render thread while
  // the device is closed.
  uint8_t accumulator_[kAccumulatorBytes];
  int accumulated_ = 0;
  std::optional<int64_t> last_played_;  // Playback: position of the latest frame played.

  std::atomic<bool> started_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> playing_{false};
  std::atomic<bool> reset_{false};
  std::atomic<bool> output_pulled_{false};  // Set by the first pull, never cleared.
  std::atomic<bool> first_frame_{false};
  std::atomic<bool> finish_{false};

  AudioRenderStats stats_;
};

#endif  // SDK_AUDIO_AUDIO_RENDER_H_
