// PullStream: one player's connection to the streaming service, with its two
// threads. The stream thread connects, runs the handshake, reads the session
// description and runs the receive loop, reconnecting as the stream type
// asks; the statistics thread reports once a second. PullStream is its own
// TCP connection (it derives from Stream).
//
// Calling order (one caller thread, normally the host's main thread):
//   construct; set_instance; the five callback setters; Init (on failure
//   UnInit and delete); audio_render()/video_render() to wire the renders.
//   To play: SetBufferTime, SetRunning(true), set_codec,
//   set_video_coding_format, Start. To pause: Stop. To end: Stop, UnInit,
//   delete.
// Callbacks run on the stream thread (key, user data, state, stats) and on
// the statistics thread (stats); each receives the instance pointer first.
//
// Recordings: each connection asks for one window; a completed window is
// followed at once by the next, anything else by the 500 ms pause and the
// same window again (whose frames already received are passed over). The
// receive loop holds back while a render's queue is at its bound, so the
// renders (which play across connections on one schedule) never hold more
// than their bound. The recording's state (buffering, playing, stopped after
// the end) comes from that schedule, and the statistics run for as long as
// it plays.

#ifndef SDK_PULL_STREAM_H_
#define SDK_PULL_STREAM_H_

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "mutex.h"
#include "packet.h"
#include "stream.h"
#include "video/render_clock.h"
#include "waitable_event_posix.h"

class AudioPacket;
class FrameAssembler;
struct AccessUnit;
class AudioRender;
class VideoPacket;
class VideoRender;
namespace impl {
class Char;
}  // namespace impl

class PullStream : public Stream {
 public:
  using ErrorCallback = void (*)(void* instance, int code);
  using StateCallback = void (*)(void* instance, int state);
  using StatsCallback = void (*)(void* instance, void* stats, int kind);
  using KeyCallback = char* (*)(void* instance);
  using UserDataCallback = void (*)(void* instance, void** data, int& length);

  // Why a connection attempt ended before any media: the service could not
  // be reached, it refused the request with an error reply (its code and
  // message, a NUL-terminated text from the service, unchecked), or its
  // replies could not be read.
  enum class AttemptFailure { kUnreachable, kRefused, kBadReply };
  struct AttemptResult {
    AttemptFailure failure;
    int32_t code;
    char message[256];
  };
  // On the stream thread, after every attempt that failed; the record is
  // lent for the call only. Retries go on as before.
  using FailureCallback = void (*)(void* instance, const AttemptResult& result);

  // Statistics callback kinds.
  static constexpr int kStatsStreams = 0;
  static constexpr int kStatsReset = 1;
  static constexpr int kStatsUpdate = 2;

  // The video render reads the time and waits on `video_clock`; the stream
  // thread waits (between attempts, for room in the renders' queues, while
  // idle) on `stream_clock`, which UnInit wakes. Neither is owned; both
  // outlive the stream. Null: the render's, or the stream's, steady clock.
  explicit PullStream(RenderClock* video_clock = nullptr, RenderClock* stream_clock = nullptr);
  ~PullStream() override;

  bool Init();
  // Init without the two threads: the caller runs the stream thread's steps
  // (DoHandshake, ParseSdp, DoPacket) on a thread of its own and owns their
  // timing, as the receive-loop fuzzer does. UnInit as after Init.
  bool InitParts();
  // Ends both threads and releases every part; safe after a failed Init and
  // twice.
  void UnInit();

  void Start() { running_ = true; }
  void SetRunning(bool running) { running_ = running; }
  // Idles the stream thread; a handshake or receive loop in progress fails
  // at its next read or write.
  void Stop();

  void set_instance(void* instance) { instance_ = instance; }
  void set_error_callback(ErrorCallback callback) { error_callback_ = callback; }
  void set_state_callback(StateCallback callback) { state_callback_ = callback; }
  void set_stats_callback(StatsCallback callback) { stats_callback_ = callback; }
  void set_key_callback(KeyCallback callback) { key_callback_ = callback; }
  void set_user_data_callback(UserDataCallback callback) { user_data_callback_ = callback; }
  void set_failure_callback(FailureCallback callback) { failure_callback_ = callback; }

  AudioRender* audio_render() const { return audio_render_.get(); }
  VideoRender* video_render() const { return video_render_.get(); }

  void SetBufferTime(int ms);
  void set_codec(talvor::VideoCodec codec);
  void set_video_coding_format(talvor::VideoCodingFormat format);

  // Playback request of the next connection, read by the user-data builder.
  int32_t start_comparison_operator() const { return start_comparison_operator_; }
  int64_t start_timestamp() const { return start_timestamp_; }
  int32_t end_comparison_operator() const { return end_comparison_operator_; }
  int64_t end_timestamp() const { return end_timestamp_; }

  // Computes the next playback window; false once the recording has been
  // played to its end (then `running` is cleared).
  bool SetPlaybackParam();
  // The window just received was complete: the next one starts where it ended.
  void AdvancePlaybackWindow();
  // Any thread: the next connection starts from a clean state (a new
  // configuration: live, or a recording from its start). The stream thread
  // applies it before its next handshake, stopping the renders and
  // forgetting the playback window and timeline.
  void ResetStream();
  // Clears the per-connection state before each handshake.
  void Reset();

  // The stream thread's steps.
  int DoHandshake();
  bool ParseSdp(const char* sdp);
  void DoStats();
  void DoPacket();
  void DoRtpFrame(talvor::MediaType media,
                  talvor::AudioCodingFormat audio_format,
                  talvor::VideoCodingFormat video_format,
                  const uint8_t* data,
                  uint32_t size,
                  uint32_t timestamp);
  // One whole picture from the assembler: a frame for the video render.
  void DoVideoUnit(talvor::VideoCodingFormat format, const AccessUnit& unit);

  // Any thread. Whether the stream thread is to connect and play: set by
  // Start and SetRunning, cleared by Stop and once a recording has been
  // played to its end (play it again with Start).
  bool running() const { return running_; }
  // Any thread. Whether this connection's audio, or video, channel is set
  // up to deliver: its section was taken and its key installed. The
  // statistics announce what the description holds; a channel whose key
  // could not be installed (the SRTP library did not start) is announced
  // but never plays.
  bool has_audio() const { return has_audio_; }
  bool has_video() const { return has_video_; }

 private:
  static void* NewRun(void* self);
  static void* StatsWorker(void* self);
  void RunStreamThread();
  void ApplyFreshStart();
  // The recording's length in whole seconds, rounded up.
  int64_t RecordingSeconds() const;
  // A recording whose every window has been received.
  bool RecordingPlayedOut() const;
  void RunStatsThread();
  void Report(int kind) REQUIRES(stats_mutex_);
  // One handshake message (length prefix, then the text) into `buffer`;
  // false on a receive failure, an empty message or one above 8192 bytes.
  bool ReceiveMessage(impl::Char& buffer, uint32_t* length);
  // The session description's results, to the controller, channels and renders.
  void ApplySdp(const MediaDescription* sections,
                int count,
                const char* type_word,
                int64_t duration,
                const char* presentation_range,
                const char* timestamp_range);
  void SetUpAudio(const MediaDescription& section);
  void SetUpVideo(const MediaDescription& section);
  // One pass of the statistics thread.
  void UpdateStats();
  void ReportState(talvor::PlayerState state);
  void SetAttemptFailure(AttemptFailure failure);
  void ReportAttemptFailure();
  // Receive loop steps. Unprotect: false ends the loop; a dropped packet
  // comes back with length 0. Depacketize: false ends the loop.
  bool UnprotectPacket(const MediaDescription& media,
                       uint8_t* packet,
                       size_t* length,
                       uint8_t* work);
  bool DepacketizePacket(const MediaDescription& media,
                         const uint8_t* packet,
                         size_t length,
                         FrameAssembler* assembler);
  bool AcceptVideoFrame(talvor::VideoCodingFormat format, const talvor::Frame& frame);
  // False when the announced video is of another coding format than the
  // chosen decoder's.
  bool VideoMatchesDecoder() const;
  // Playback: whether this frame of `medium` (0 audio, 1 video) is new to
  // the window, counting it.
  bool NewToWindow(int medium);
  // Playback: holds the receive loop while a render's queue is at its bound.
  void WaitForRoom();

  // Set before the first handshake, read by the stream thread.
  int32_t start_comparison_operator_ = 0;
  int64_t start_timestamp_ = 0;
  int32_t end_comparison_operator_ = 0;
  int64_t end_timestamp_ = 0;

  // Owned parts, created by Init and released by UnInit on the caller's
  // thread while no other thread of this object runs.
  std::unique_ptr<AudioRender> audio_render_;
  std::unique_ptr<VideoRender> video_render_;
  std::unique_ptr<AudioPacket> audio_packet_;
  std::unique_ptr<VideoPacket> video_packet_;
  std::unique_ptr<WaitableEvent> stats_event_;
  pthread_t stream_thread_{};
  pthread_t stats_thread_{};
  bool stream_thread_started_ = false;
  bool stats_thread_started_ = false;

  // Set at construction.
  RenderClock* const video_clock_;
  SteadyRenderClock steady_stream_clock_;
  RenderClock* const stream_clock_;

  // Set once before Init.
  void* instance_ = nullptr;
  ErrorCallback error_callback_ = nullptr;
  StateCallback state_callback_ = nullptr;
  StatsCallback stats_callback_ = nullptr;
  KeyCallback key_callback_ = nullptr;
  UserDataCallback user_data_callback_ = nullptr;
  FailureCallback failure_callback_ = nullptr;

  // Flags written by one thread and polled by the others.
  std::atomic<bool> running_{false};
  std::atomic<bool> leave_{false};
  std::atomic<bool> handshake_{false};
  // Bytes received since the statistics thread last took the count.
  std::atomic<uint64_t> recv_packets_{0};

  // The stream thread (Reset, DoStats) and the statistics thread both write
  // the record and lend it to the stats callback: each does so holding
  // stats_mutex_, so the receiver never sees a record torn between them.
  talvor::Mutex stats_mutex_;
  talvor::PlayerStats stats_ GUARDED_BY(stats_mutex_) = {};

  // Stream thread: per-connection state from the session description.
  MediaDescription media_[2] = {};
  // When the latest packet was read, stamped on each frame it completes.
  int64_t packet_arrival_ns_ = 0;
  std::atomic<talvor::StreamType> stream_type_{talvor::StreamType::Live};
  // A render did not start (or restart) on this connection: it ends.
  bool render_failed_ = false;
  std::atomic<bool> has_audio_{false};
  std::atomic<bool> has_video_{false};
  std::atomic<int64_t> duration_{0};
  // Stream thread: why the attempt in progress would fail if it ended now;
  // not reportable while nothing worth telling the host has happened (a
  // local failure, the end of a recording).
  AttemptResult attempt_ = {};
  bool attempt_reportable_ = false;

  // Caller's thread.
  talvor::VideoCodec codec_ = talvor::VideoCodec::None;
  talvor::VideoCodingFormat video_coding_format_ = talvor::VideoCodingFormat::None;

  // Set by ResetStream and at the end of a recording; taken by the stream
  // thread before a connection.
  std::atomic<bool> fresh_start_{false};
  // Stream thread: the last connection delivered its whole playback window.
  bool window_completed_ = false;
  // Stream thread, playback: frames of each medium (audio, video) received
  // for the current window over all its attempts, and in this connection. A
  // window asked for again arrives from its start: what came before is
  // passed over.
  std::array<uint64_t, 2> window_frames_ = {};
  std::array<uint64_t, 2> connection_frames_ = {};

  // Stream thread: the playback window (seconds) and its growth exponent.
  int32_t window_exponent_ = 1;
  int64_t window_start_ = 0;
  int64_t window_end_ = 0;
};

#endif  // SDK_PULL_STREAM_H_
