// VideoRender: queues coded video frames, shows live frames on a schedule
// made from their arrivals (MediaSchedule) and recorded frames by their RTP
// timestamps (90 kHz), drops late live frames until the next key frame,
// decodes them with its VideoDecoder and presents the pictures through its
// VideoSurface. Every frame it takes leaves a record in its timeline.
//
// Live pacing. Each frame is due when the schedule says (its media time on
// the fastest recent path, plus the buffer time). The render decodes a frame
// as soon as it takes it and waits only until the picture is due (less the
// time drawing takes), and DoPacket wakes it, so a frame that has arrived
// and is due is decoded and shown at once, and a slow decode at a buffer
// time does not make the picture late. When the next frame is already due
// as well (a backlog after a stall), the render decodes without presenting
// and shows the newest picture, so it is back on time as fast as the decoder
// goes. Dropping up to the next key frame is kept for when that does not
// suffice: at a lateness check the frame is more than the buffer time plus
// 0.2 s late and the backlog would take the decoder longer than
// kCatchUpBudget; the drop ends at the first key frame within that lateness.
//
// Threads:
// - stream thread (pull stream, session description, receive loop): Init,
//   configuration, ResetConnectionState, PrepareSurface, Start, Stop,
//   DoPacket, UnInit.
// - render thread (created by Start): Run or RunPlayback, DoFrame, and every
//   surface call except Restore; the state and video size callbacks; the
//   only writer of the timeline.
// - statistics thread: the statistics accessors and TakeFrameCount.
// - host thread: SetBufferTime; the surface's client size (through surface()).
// - any thread: timeline() (reading).
// Fields shared between threads are atomics; `queue_` is the only locked
// state. The surface and the callbacks are set before Start.
//
// Frames handed to DoPacket belong to the render, which frees them (bytes,
// then record) when it has decoded, dropped or cleared them. The live queue
// is bounded (kMaxQueuedFrames, kMaxQueuedBytes): a frame that does not fit
// empties it, and frames are then discarded up to the next key frame, all
// counted in dropped_frames.
//
// Start on a render whose thread is running (playback connections after the
// first) keeps that thread and its open decoder; it only marks the next frame
// as the first of a new connection, so that it takes the timeline position
// without a timestamp step.
//
// Playback: frames are presented in arrival order against the playback
// schedule (media time to steady time, anchored once the first picture is
// drawn), which the audio render follows too. Presenting begins once a lead
// of media is queued (the buffer time, at least 1 s; for media arriving about
// as fast as it plays, 3 s or 1 s and two key-frame intervals, up to 8 s;
// doubled each time the queue ran dry), so that
// the reconnection between windows does not interrupt the picture.
// Presented frames are freed at once; the queued frames are bounded by
// PlaybackFull, which the receive loop waits on. The staging batches are
// released early whenever the render's queue holds less than twice its lead.

#ifndef SDK_VIDEO_VIDEO_RENDER_H_
#define SDK_VIDEO_VIDEO_RENDER_H_

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "media_schedule.h"
#include "media_timeline.h"
#include "mutex.h"
#include "packet.h"
#include "video/playback_schedule.h"
#include "video/render_clock.h"
#include "video/video_surface.h"

class VideoDecoder;

class VideoRender {
 public:
  using StateCallback = void (*)(void* instance, int state);
  using VideoSizeCallback = void (*)(void* instance, int width, int height);
  using SurfaceResetCallback = void (*)(void* instance, int, int, int, int, int, int);
  using SurfaceRestoreCallback = void (*)(void* instance);
  using RenderFrameCallback = void (*)(void* instance,
                                       int,
                                       int,
                                       int,
                                       const char*,
                                       const char*,
                                       const char*,
                                       const char*,
                                       int,
                                       int);

  static constexpr int kParameterSetCapacity = 256;
  static constexpr int kSequenceHeaderCapacity = 256;
  // Live queue bounds: far beyond the longest buffer time at any sane rate.
  static constexpr size_t kMaxQueuedFrames = 1024;
  static constexpr size_t kMaxQueuedBytes = 32 << 20;
  // A backlog the decoder clears within this is caught up by decoding it.
  static constexpr float kCatchUpBudget = 0.1f;
  // Timeline records kept: a minute of 30 fps video.
  static constexpr size_t kTimelineCapacity = 2048;
  // Playback: what may wait to be presented, staged frames included.
  static constexpr int64_t kMaxPlaybackBytes = int64_t{64} << 20;
  static constexpr double kMaxPlaybackAheadSeconds = 30.0;

  // Reads the time and waits between frames on `clock` (not owned; it
  // outlives the render, and DoPacket and Stop wake its waits), or on the
  // render's own steady clock when null. Timeline stamps are on this clock,
  // and so is the playback schedule.
  explicit VideoRender(RenderClock* clock = nullptr);
  ~VideoRender();

  VideoRender(const VideoRender&) = delete;
  VideoRender& operator=(const VideoRender&) = delete;

  // Creates the decoder, both queues and the event.
  bool Init();
  // Stops a running thread, then releases everything, freeing queued frames.
  void UnInit();
  // Opens the decoder and starts the render thread for the stream type. False
  // when the decoder does not open or the thread cannot be created. H.264
  // without parameter sets (none in the session description) starts with
  // the decoder closed: it opens from those leading the first key frame.
  bool Start();
  // Ends the render thread and blanks the surface (when the thread ran),
  // closes the decoder and frees the frames waiting in the queue.
  void Stop();
  // Stream thread, before a connection is set up: lets the surface make
  // what its first picture needs while the render thread is not running.
  void PrepareSurface();
  // Takes ownership of one frame and queues it. A live frame without an
  // arrival stamp is stamped with the render's clock.
  void DoPacket(talvor::FramePtr frame);
  // Playback, receive thread: a frame of this connection that the render
  // already has (a window asked for again) keeps the timeline in step
  // without being queued. Returns its position.
  int64_t PassOver(uint32_t timestamp);
  // Playback: forgets the staged frames and the timeline, for a recording
  // played from its start. The render is stopped.
  void ClearPlayback();
  // Playback, stream thread: no frame follows; the render presents what it
  // holds and then reports Stopped.
  void SetEndOfStream();
  // Playback: a frame at the window's range end has arrived since the last
  // SetTimeline.
  bool window_complete() const { return window_complete_; }
  // Playback, any thread: the queued frames have reached their bound in
  // bytes, or (while presenting) in media time ahead of the picture shown.
  bool PlaybackFull() const;
  // Whether the render thread runs (stream thread).
  bool running() const { return thread_running_; }
  // The schedule of a recording, shared with the audio render.
  PlaybackSchedule* playback_schedule() { return &schedule_; }
  // Decodes and presents one frame and records it; render thread only. An
  // H.264 key frame led by parameter sets that differ from the decoder's
  // reopens it first (a new picture size, profile or level).
  void DoFrame(talvor::Frame* frame);

  // Configuration (stream thread, before Start).
  void SetBufferTime(int ms) { buffer_time_ = static_cast<float>(ms) / 1000.0f; }
  float buffer_time() const { return buffer_time_; }
  void set_stream_type(talvor::StreamType type) { stream_type_ = type; }
  talvor::StreamType stream_type() const { return stream_type_; }
  void set_video_coding_format(talvor::VideoCodingFormat format);
  talvor::VideoCodingFormat video_coding_format() const { return video_coding_format_; }
  void set_codec(talvor::VideoCodec codec);
  void SetDecoderDeviceUUID(unsigned char* uuid, unsigned int length);
  void SetDecoderAdapterId(long long adapter_id);
  void SetDecoderDrmRenderNodeNumber(unsigned int number);
  // Clears the per-connection state: picture format and sizes, display size,
  // parameter sets, key-frame flag, orientation, AV1 sequence header. Keeps
  // the buffer time.
  void ResetConnectionState();

  // From the session description. Positions of played frames count from
  // `presentation_start`; a playback window is complete when a frame reaches
  // `range_end`. All in 90 kHz units; `range_start` is not needed for video.
  void SetTimeline(int64_t presentation_start, int64_t range_start, int64_t range_end);
  // Stream thread: the position the connection's next frame is placed from
  // (the presentation start until a frame arrives), and the window's end.
  int64_t timeline_position() const { return timeline_position_; }
  int64_t range_end() const { return range_end_; }
  void SetOrientation(int orientation, int rotation, int mirror_horizontal, int mirror_vertical);
  // Copies both parameter sets; refuses (false, nothing changed) a size that
  // is negative or larger than kParameterSetCapacity.
  bool SetParameterSets(const uint8_t* sps, int sps_size, const uint8_t* pps, int pps_size);
  // Those of the session description; empty when it had none (the decoder
  // then opens from the parameter sets of the first key frame). Stream thread.
  const uint8_t* sps() const { return sps_; }
  int sps_size() const { return sps_size_; }
  const uint8_t* pps() const { return pps_; }
  int pps_size() const { return pps_size_; }

  // From the receive loop.
  void set_key_frame_seen(bool seen) { key_frame_seen_ = seen; }
  bool key_frame_seen() const { return key_frame_seen_; }
  // Copies the AV1 sequence header OBU; refuses (false, nothing changed) a
  // size that is negative or larger than kSequenceHeaderCapacity.
  bool SetSequenceHeader(const uint8_t* header, int size);

  // Host hooks, set before Start.
  void set_instance(void* instance) { instance_ = instance; }
  void set_state_callback(StateCallback callback) { state_callback_ = callback; }
  void set_video_size_callback(VideoSizeCallback callback) { video_size_callback_ = callback; }
  void set_surface_reset_callback(SurfaceResetCallback callback) {
    surface_reset_callback_ = callback;
  }
  void set_surface_restore_callback(SurfaceRestoreCallback callback) {
    surface_restore_callback_ = callback;
  }
  void set_render_frame_callback(RenderFrameCallback callback) {
    render_frame_callback_ = callback;
  }
  // The presenter; owned from here on. Set while the render thread is not
  // running. Without one, pictures are decoded but not presented.
  void set_surface(std::unique_ptr<VideoSurface> surface);
  VideoSurface* surface() { return surface_.get(); }

  // Every frame the render thread took: when it arrived, was due, was taken,
  // decoded and presented, or that it was dropped. Kept across connections.
  const talvor::VideoTimeline& timeline() const { return timeline_; }

  // Statistics (any thread).
  float duration() const { return duration_; }
  float latency() const { return latency_; }
  uint64_t dropped_frames() const { return dropped_frames_; }
  int video_width() const { return video_width_; }
  int video_height() const { return video_height_; }
  int display_width() const { return display_width_; }
  int display_height() const { return display_height_; }
  int orientation() const { return orientation_; }
  int rotate() const { return rotate_; }
  int mirror_horizontal() const { return mirror_horizontal_; }
  int mirror_vertical() const { return mirror_vertical_; }
  // Frames handed to the decoder since the last call.
  int TakeFrameCount() { return frame_count_.exchange(0); }

  // Thread bodies; the argument is the render.
  static void* Run(void* render);
  static void* RunPlayback(void* render);

 private:
  void RunLive();
  void RunPlaybackLoop();
  // Live: waits until a frame is queued; false once the render stops. Reports
  // Playing once more than the buffer time has been received, and Buffering
  // when the queue has run dry.
  bool WaitForFrame(RenderClock* render_clock);
  void UpdateBufferingState();
  // Live: the buffer time in nanoseconds, at least 0.
  int64_t BufferNs() const;
  // Live: takes one decode into the running mean of decode times.
  void UpdateDecodeTime(const talvor::VideoFrameTimes& times);
  // Live: takes one drawing into the running mean of draw times.
  void UpdateDrawTime(int64_t draw_ns);
  // Live: the frame at the head of the queue, or null.
  talvor::FramePtr TakeFrame(size_t* still_queued);
  // Live: whether the frame now at the head of the queue is due at `now_ns`.
  bool NextFrameDue(int64_t now_ns);
  // Live: waits until `due_ns`, woken early by new frames and by Stop.
  void WaitUntil(RenderClock* render_clock, int64_t due_ns);
  // Live: the lateness check and the drop decision for one frame; true when
  // it is to be decoded.
  bool DecideDecode(const talvor::Frame* frame,
                    float lateness,
                    size_t backlog,
                    int* checked_second);
  // Decodes one frame into the decoder's picture; true when one came out.
  bool DecodeFrame(talvor::Frame* frame, talvor::VideoFrameTimes* times);
  // Draws the decoder's picture.
  void PresentPicture(talvor::VideoFrameTimes* times);
  // Frees the live frames that did not fit the queue, counted as dropped.
  void DropOverflow(std::deque<talvor::FramePtr>* discarded);
  bool IsKeyFrame(const talvor::Frame* frame) const;
  int64_t NowNs();
  // Playback: the next queued frame and how much media is queued behind it.
  talvor::Frame* PeekPlayback(double* ahead_seconds);
  // Seconds of the recording at a playback position.
  double MediaSeconds(int64_t position) const;
  static void ReportScheduleState(void* render, talvor::PlayerState state);
  void ZeroStatistics();
  void ReportState(talvor::PlayerState state);
  // H.264: reopens the decoder for a key frame whose parameter sets differ
  // from those it has; returns the bytes of parameter sets leading the
  // frame, which the decoder is not given. Render thread.
  uint32_t OpenForParameterSets(const talvor::Frame& frame);
  void ReleaseStaging();
  // Empties `frames` through FreeCounted.
  void ClearQueue(std::deque<talvor::FramePtr>* frames);
  // Frees `frame`; in playback its bytes leave the queued count.
  void FreeCounted(talvor::FramePtr frame);
  // Seconds from `earlier` to `later` (90 kHz); 0 when either is 0 or when
  // `later` is not after `earlier`.
  static float StepSeconds(uint32_t later, uint32_t earlier);
  // The pause after a frame: its step from the frame before, bounded.
  static float FrameSpacing(uint32_t t, uint32_t previous);

  // The render's own clock; its waits are the render thread's event, which
  // DoPacket and Stop wake. `clock_` is it or the one given at construction.
  SteadyRenderClock steady_clock_;
  RenderClock* const clock_;

  // Set before Start.
  void* instance_ = nullptr;
  StateCallback state_callback_ = nullptr;
  VideoSizeCallback video_size_callback_ = nullptr;
  SurfaceResetCallback surface_reset_callback_ = nullptr;  // Held for the player glue.
  SurfaceRestoreCallback surface_restore_callback_ = nullptr;
  RenderFrameCallback render_frame_callback_ = nullptr;  // Held for the player glue.

  talvor::Mutex mutex_;
  std::deque<talvor::FramePtr> staging_;  // Receive thread only.
  std::deque<talvor::FramePtr> queue_ GUARDED_BY(mutex_);
  size_t live_queued_bytes_ GUARDED_BY(mutex_) = 0;
  // Receive thread: after an overflow, frames are discarded up to a key frame.
  bool overflow_dropping_ = false;

  // Render thread, live.
  MediaSchedule live_schedule_{90000};
  int64_t last_due_ns_ = 0;
  int64_t last_arrival_ns_ = 0;
  int64_t last_spacing_ns_ = 0;
  int64_t last_present_ns_ = 0;
  bool playing_ = false;      // Playing reported since the last buffering began.
  float decode_seconds_ = 0;  // Running mean of the decoder's time per frame.
  int64_t draw_ns_ = 0;       // Running mean of drawing a decoded picture.
  talvor::VideoTimeline timeline_{kTimelineCapacity};

  // Statistics: written by the receive and render threads, read by the
  // statistics thread.
  std::atomic<float> duration_{0};
  std::atomic<float> received_duration_{0};
  std::atomic<uint64_t> dropped_frames_{0};
  std::atomic<float> latency_{0};
  std::atomic<bool> dropping_{false};       // Render thread.
  std::atomic<bool> check_pending_{false};  // Render thread.
  std::atomic<int> frame_count_{0};
  std::atomic<uint32_t> newest_timestamp_{0};
  std::atomic<uint32_t> previous_timestamp_{0};  // Render thread.
  std::atomic<uint32_t> current_timestamp_{0};   // Render thread.
  std::atomic<uint32_t> previous_received_timestamp_{0};

  // Per connection (cleared by ResetConnectionState).
  std::atomic<talvor::VideoFormat> video_format_{static_cast<talvor::VideoFormat>(0)};
  std::atomic<int> video_width_{0};
  std::atomic<int> video_height_{0};
  std::atomic<int> display_width_{0};
  std::atomic<int> display_height_{0};
  uint8_t sps_[kParameterSetCapacity] = {};  // Stream thread.
  uint8_t pps_[kParameterSetCapacity] = {};  // Stream thread.
  int sps_size_ = 0;                         // Stream thread.
  int pps_size_ = 0;                         // Stream thread.
  std::atomic<bool> key_frame_seen_{false};
  std::atomic<float> buffer_time_{0};  // Kept across connections.
  std::atomic<int> orientation_{0};
  std::atomic<int> rotate_{0};
  std::atomic<int> mirror_horizontal_{0};
  std::atomic<int> mirror_vertical_{0};
  uint8_t sequence_header_[kSequenceHeaderCapacity] = {};  // Stream thread.
  int sequence_header_size_ = 0;                           // Stream thread.

  // Playback timeline, receive thread.
  uint32_t last_timestamp_ = 0;
  bool first_frame_ = false;
  int flush_exponent_ = 0;
  int64_t timeline_position_ = 0;
  int64_t range_end_ = -1;
  // Playback, shared: the recording's first position (media time 0), the
  // newest position received and the latest presented as a picture, the
  // bytes staged or queued, and the render thread's call for frames.
  std::atomic<bool> has_origin_{false};
  std::atomic<int64_t> origin_{0};
  std::atomic<int64_t> newest_position_{0};
  std::atomic<int64_t> presented_position_{0};
  std::atomic<bool> presented_any_{false};
  std::atomic<int64_t> queued_bytes_{0};
  std::atomic<bool> wants_frames_{true};
  std::atomic<bool> window_complete_{false};
  std::atomic<bool> end_of_stream_{false};
  // Receive thread writes, render thread reads: the spacing of the last two
  // key frames received.
  int64_t last_key_position_ = -1;  // Receive thread.
  std::atomic<double> key_frame_interval_seconds_{0};
  double lead_seconds_ = PlaybackSchedule::kMinLeadSeconds;  // Render thread.
  uint64_t pictures_ = 0;                                    // Render thread: pictures decoded.
  PlaybackSchedule schedule_{clock_};

  std::unique_ptr<VideoDecoder> decoder_;
  std::unique_ptr<VideoSurface> surface_;
  // What the decoder is open with: written by Start while the render
  // thread is not running, then by the render thread (OpenForParameterSets).
  bool decoder_open_ = false;
  std::vector<uint8_t> decoder_sps_;
  std::vector<uint8_t> decoder_pps_;

  pthread_t thread_{};
  bool thread_running_ = false;                                 // Stream thread.
  talvor::StreamType running_type_ = talvor::StreamType::Live;  // Stream thread: what it paces.
  std::atomic<bool> stop_{false};
  std::atomic<talvor::StreamType> stream_type_{talvor::StreamType::Live};
  // Kept for a decoder that Init creates after they were set.
  std::atomic<talvor::VideoCodec> codec_{talvor::VideoCodec::None};
  std::atomic<talvor::VideoCodingFormat> video_coding_format_{talvor::VideoCodingFormat::None};
};

#endif  // SDK_VIDEO_VIDEO_RENDER_H_
