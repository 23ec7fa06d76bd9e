// AudioRender: sits between the receive loop and the output device. The
// receive loop hands it one audio frame per RTP packet (DoPacket); the device
// pulls PCM from it (OnOutputData); its own render thread opens and closes the
// device and decides when playing begins.
//
// Live streams: frames queue in arrival order and are decoded only when the
// device asks for data. Playing begins once more than the buffer time of audio,
// less what the device itself buffers, has arrived; afterwards frames that waited longer than the
// buffer time are dropped while the queue is long, so latency stays near the buffer time. Playback
// streams: frames are placed on a 48 kHz timeline and queued as they arrive; the device plays each
// when the playback schedule (shared with the video render, which anchors it at the first picture)
// says it is due: a frame already late is passed over, silence fills until an early one is due.
// Without video the render drives the schedule itself. Both kinds of frame are Opus packets.
//
// Threads and calls:
// - stream thread: set_stream_type, SetTimeline, Start, Stop, DoPacket,
//   Finish, set_finish; Init and UnInit from the pull stream's owner.
// - render thread (Start to Stop): the device's Open and Close, state callbacks;
//   it waits on the render's clock, which Stop and a reset wake.
// - device callback thread: OnOutputData (decoding, waveform callback).
// - statistics thread: stats(), read without a lock.
// - any thread: timeline() (reading); the device callback thread writes it.
// - host thread: SetVolume, volume, SetMute, SetUnMute, SetBufferTime.
// Host hooks are set before the stream starts. No lock is held while decoding
// or calling back.
//
// Frames passed to DoPacket belong to the render from then on. The queue is bounded
// (kMaxLiveFrames, kMaxPlaybackFrames, kMaxPlaybackBytes); what does not fit is discarded and
// counted in dropped_frames. In playback the receive loop waits on
// PlaybackFull before that bound is reached.
//
// Live frames carry their arrival (stamped by the receive loop, else by
// DoPacket); the device thread takes them into a MediaSchedule, which says
// when each is due to leave the player, and records in the timeline when it
// did, with the device's reported latency, and every pull that found nothing
// to play (an underrun). A pull never waits for a frame: what it lacks is
// silence. At a buffer time shorter than the arrivals' jitter (20 ms) the
// sound leaves the rest of that after its due time, so a late frame is there
// when the device needs it.

#ifndef SDK_AUDIO_AUDIO_RENDER_H_
#define SDK_AUDIO_AUDIO_RENDER_H_

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/audio_decoder.h"
#include "audio/audio_output.h"
#include "audio/frame_queue.h"
#include "media_schedule.h"
#include "media_timeline.h"
#include "mutex.h"
#include "packet.h"
#include "video/render_clock.h"

class PlaybackSchedule;

// Written by the stream thread and the device's callback thread, read by the
// statistics thread without a lock: every member is read and written whole.
struct AudioRenderStats {
  // Live: presentation position / 48000 + received duration, in seconds.
  std::atomic<float> play_time{0};
  // Arrival of the first frame of the live cycle, ms on the render's clock.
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
  // Playback: about 43 minutes of 20 ms frames, and 8 MiB. The receive loop
  // holds back before either (PlaybackFull: 30 s ahead of what is heard).
  static constexpr size_t kMaxPlaybackFrames = 131072;
  // Timeline records kept: 80 s of 20 ms frames.
  static constexpr size_t kTimelineCapacity = 4096;
  static constexpr int64_t kMaxPlaybackBytes = int64_t{8} << 20;
  static constexpr double kMaxPlaybackAheadSeconds = 30.0;
  // Playback: how far a frame may be from its due time before it is passed
  // over (late) or waited for with silence (early): within one picture of a
  // 30 fps recording, and wide enough that a device pulling unevenly does
  // not make the sound skip. (What was played is never played again, see
  // NextUnplayed, so a frame one place behind is not heard twice.)
  static constexpr double kSyncToleranceSeconds = 0.025;
  // Live: the device buffers up to a quarter of the buffer time, at most
  // this; the rest absorbs the network's jitter. A larger device buffer
  // rides out longer delays of its thread on a busy machine and costs no
  // delay: playing begins that much sooner.
  static constexpr int64_t kMaxDeviceLatencyNs = 80'000'000;

  // Live: the device latency to ask for at `buffer_seconds` of buffer time.
  static int64_t DeviceLatencyFor(float buffer_seconds);

  // Reads the time and waits on `clock` (not owned; it outlives the render),
  // or on the render's own steady clock when null: the arrivals it stamps,
  // the due times and the timeline are on this clock. Plays through `output`
  // (a device whose pulls the caller drives), or through an SdlAudioOutput
  // created by Init when null.
  explicit AudioRender(RenderClock* clock = nullptr, std::unique_ptr<AudioOutput> output = nullptr);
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
  // Stream thread: the position the connection's next frame is placed from
  // (the presentation start until a frame arrives), and the window's end.
  int64_t timeline_position() const { return position_; }
  int64_t range_end() const { return window_end_; }

  // False when the decoder cannot be opened or no render thread started.
  bool Start();
  void Stop();
  // Playback: forgets the timeline and what was played, for a recording
  // played from its start. The render is stopped.
  void ClearPlayback();
  // Playback, stream thread: a frame of this connection that the render
  // already has (a window asked for again) keeps the timeline in step
  // without being queued. Returns its position.
  int64_t PassOver(uint32_t timestamp);
  // Playback: the schedule the device follows; not owned, set before Start
  // and outliving the render's use.
  void set_playback_schedule(PlaybackSchedule* schedule) { schedule_ = schedule; }
  // Playback, stream thread: no frame follows.
  void SetEndOfStream() { end_of_stream_ = true; }
  // Playback, any thread: the queue has reached its bound in frames or
  // bytes, or (while playing) in media time ahead of what is heard.
  bool PlaybackFull() const;
  // Takes ownership of `frame`.
  void DoPacket(talvor::FramePtr frame);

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

  // Every live frame played or dropped, and every underrun. Kept across
  // connections.
  const talvor::AudioTimeline& timeline() const { return timeline_; }
  // Device pulls that found nothing to play while playing, since Init.
  uint64_t underruns() const { return underruns_; }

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
  void ReportState(talvor::PlayerState state);
  // Now on the render's clock.
  int64_t NowNs() const;

  void DoLivePacket(talvor::FramePtr frame);
  void DoPlaybackPacket(talvor::FramePtr frame);
  void FreePlayQueue();
  // Frees `frame`; in playback its bytes leave the queued count.
  void FreeCounted(talvor::FramePtr frame);
  double MediaSeconds(int64_t position) const;
  // Playback, device thread: the queue's first frame beyond what was
  // played, passing over (and freeing) any before it; null when none.
  talvor::Frame* NextUnplayed();
  // Without video: starts, pauses and ends the schedule by the queue.
  void DriveSchedule(PlaybackSchedule* schedule);

  // Live: `pull_ns` is when the first byte of `buffer` goes to the device,
  // as far as the pull knows.
  void FillLive(unsigned char* buffer, int size, int64_t pull_ns);
  void FillPlayback(unsigned char* buffer, int size);
  // Decodes `frame`, appends its PCM if it fits and reports its level.
  void Play(const talvor::Frame* frame);
  // Live: the timeline record of `frame`, taken in the pull that began at
  // `pull_ns`, before its PCM joins the accumulator.
  talvor::AudioFrameTimes LiveTimes(const talvor::Frame* frame, int64_t pull_ns, uint8_t flags);
  // Live: whether `times`' frame is to be skipped because the sound has
  // stayed behind its schedule for a whole second; `remaining` frames wait
  // behind it.
  bool SkipForSchedule(const talvor::AudioFrameTimes& times, size_t remaining);
  // Live: when the next sample of the pull that began at `pull_ns` goes to
  // the device.
  int64_t HandedAt(int64_t pull_ns) const;
  // Live: the buffer time the schedule adds, in nanoseconds.
  int64_t LiveBufferNs() const;
  // Live: how long before its due time the queue's first frame would leave
  // the device if it were taken now; 0 or less when it is not early.
  int64_t EarlyBy(int64_t pull_ns);
  // Live: how long after its due time the sound is meant to leave the
  // device at the least, beyond what the buffer time gives.
  int64_t SoundMarginNs() const;
  // Moves `size` bytes (or all held, then silence) into `buffer`.
  void TakeFromAccumulator(unsigned char* buffer, int size);

  SteadyRenderClock steady_clock_;
  RenderClock* const clock_;

  // Host hooks: written before the stream starts.
  void* instance_ = nullptr;
  StateCallback state_callback_ = nullptr;
  WaveformCallback waveform_callback_ = nullptr;

  std::atomic<float> buffer_time_{0};
  std::atomic<talvor::StreamType> stream_type_{talvor::StreamType::Playback};

  // Created by Init, released by UnInit.
  std::unique_ptr<AudioDecoder> decoder_;
  std::unique_ptr<AudioOutput> output_;

  mutable talvor::Mutex play_mutex_;
  FrameQueue play_queue_ GUARDED_BY(play_mutex_);

  // Stream thread.
  pthread_t thread_ = {};
  bool thread_started_ = false;
  talvor::StreamType started_type_ = talvor::StreamType::Playback;  // What the thread paces.
  int64_t position_ = 0;    // Playback: timeline position of the latest frame.
  int64_t window_end_ = 0;  // Playback: position of the window's last frame.

  // Device callback thread; reset by Start and by the render thread while
  // the device is closed.
  uint8_t accumulator_[kAccumulatorBytes];
  int accumulated_ = 0;
  MediaSchedule live_schedule_{48000};    // Live.
  int64_t lateness_window_start_ns_ = 0;  // Live: the second being watched.
  int64_t least_late_ns_ = 0;             // Live: its least lateness so far.
  bool skip_pending_ = false;             // Live: the last second stayed behind.
  // Live: the sound has played on without a gap since its first frame.
  bool sound_continuous_ = false;
  talvor::AudioTimeline timeline_{kTimelineCapacity};
  std::atomic<uint64_t> underruns_{0};

  // Playback, shared: the schedule, the recording's first position (media
  // time 0), the newest position received and the latest played, the bytes
  // queued.
  PlaybackSchedule* schedule_ = nullptr;
  std::atomic<bool> has_origin_{false};
  std::atomic<int64_t> origin_{0};
  std::atomic<int64_t> newest_position_{0};
  std::atomic<int64_t> played_position_{0};
  std::atomic<bool> played_any_{false};
  std::atomic<int64_t> queued_bytes_{0};
  std::atomic<bool> end_of_stream_{false};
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
