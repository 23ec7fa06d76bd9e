#include "pull_stream.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_packet.h"
#include "audio/audio_render.h"
#include "log.h"
#include "thread_attributes.h"
#include "video/video_packet.h"
#include "video/video_render.h"

namespace {

constexpr unsigned kIdlePollMs = 1;
constexpr unsigned kReconnectWaitMs = 500;

// Playback request comparison codes.
constexpr int32_t kFromStart = 5;
constexpr int32_t kAtOrAfter = 3;
constexpr int32_t kBefore = 6;

template <typename T, typename... Args>
bool CreatePart(std::unique_ptr<T>* part, Args... args) {
  *part = std::make_unique<T>(args...);
  return (*part)->Init();
}

bool CreateEvent(std::unique_ptr<WaitableEvent>* event) {
  *event = std::make_unique<WaitableEvent>();
  return (*event)->Create();
}

// Signals the event, joins the thread, then destroys and deletes the event.
void EndThread(std::unique_ptr<WaitableEvent>* event, pthread_t thread, bool* started) {
  if (*event != nullptr) {
    (*event)->Signal();
  }
  if (*started) {
    pthread_join(thread, nullptr);
    *started = false;
  }
  if (*event != nullptr) {
    (*event)->Destroy();
    event->reset();
  }
}

}  // namespace

PullStream::PullStream(RenderClock* video_clock, RenderClock* stream_clock)
    : video_clock_(video_clock),
      stream_clock_(stream_clock != nullptr ? stream_clock : &steady_stream_clock_) {}

PullStream::~PullStream() {
  // A caller that skipped UnInit would leave the threads running on a
  // destroyed stream.
  UnInit();
}

bool PullStream::InitParts() {
  if (!(CreatePart(&audio_packet_) && CreatePart(&audio_render_) && CreatePart(&video_packet_) &&
        CreatePart(&video_render_, video_clock_) && CreateEvent(&stats_event_))) {
    return false;
  }
  // Sound follows the recording's schedule, which the pictures anchor.
  audio_render_->set_playback_schedule(video_render_->playback_schedule());
  return true;
}

bool PullStream::Init() {
  if (!InitParts()) {
    return false;
  }
  ThreadAttributes attributes;
  pthread_attr_setstacksize(attributes.attr(), kEngineThreadStackBytes);
  stats_thread_started_ =
      pthread_create(&stats_thread_, attributes.attr(), &PullStream::StatsWorker, this) == 0;
  if (!stats_thread_started_) {
    return false;
  }
  stream_thread_started_ =
      pthread_create(&stream_thread_, attributes.attr(), &PullStream::NewRun, this) == 0;
  return stream_thread_started_;
}

void PullStream::UnInit() {
  leave_ = true;
  Stream::Stop();
  EndThread(&stats_event_, stats_thread_, &stats_thread_started_);
  // The clock keeps the wake for a wait that has not begun yet.
  stream_clock_->Wake();
  if (stream_thread_started_) {
    pthread_join(stream_thread_, nullptr);
    stream_thread_started_ = false;
  }
  if (audio_render_ != nullptr) {
    audio_render_->Stop();
    audio_render_->UnInit();
    audio_render_.reset();
  }
  if (audio_packet_ != nullptr) {
    audio_packet_->UnInit();
    audio_packet_.reset();
  }
  if (video_render_ != nullptr) {
    video_render_->Stop();
    video_render_->UnInit();
    video_render_.reset();
  }
  if (video_packet_ != nullptr) {
    video_packet_->UnInit();
    video_packet_.reset();
  }
}

void PullStream::Stop() {
  running_ = false;
  Stream::Stop();
}

void PullStream::SetBufferTime(int ms) {
  if (audio_render_ != nullptr) {
    audio_render_->SetBufferTime(ms);
  }
  if (video_render_ != nullptr) {
    video_render_->SetBufferTime(ms);
  }
}

void PullStream::set_codec(talvor::VideoCodec codec) {
  codec_ = codec;
  if (video_render_ != nullptr) {
    video_render_->set_codec(codec);
  }
}

void PullStream::set_video_coding_format(talvor::VideoCodingFormat format) {
  video_coding_format_ = format;
  if (video_packet_ != nullptr) {
    video_packet_->set_coding_format(format);
  }
  if (video_render_ != nullptr) {
    video_render_->set_video_coding_format(format);
  }
}

bool PullStream::SetPlaybackParam() {
  const int64_t x = int64_t{1} << window_exponent_;
  if (window_exponent_ >= 8) {
    window_exponent_ = 8;
  }
  if (duration_ == 0) {
    // The length is not known before the first session description. The
    // start stays until this window is complete, so that a retry asks for
    // the same window.
    window_end_ = 4 * x;
    start_comparison_operator_ = kFromStart;
    start_timestamp_ = 0;
    end_comparison_operator_ = kBefore;
    end_timestamp_ = 4000 * x;
    return true;
  }
  const int64_t total_seconds = RecordingSeconds();
  if (audio_render_ != nullptr) {
    audio_render_->set_finish(false);
  }
  window_end_ = std::min(window_start_ + 4 * x, total_seconds);
  // A recording shorter than the first window ends after it, too.
  if (window_start_ >= total_seconds) {
    running_ = false;
    // Playing it again starts from its beginning.
    fresh_start_ = true;
    // The renders present what they hold, then report the end.
    if (video_render_ != nullptr) {
      video_render_->SetEndOfStream();
    }
    if (audio_render_ != nullptr) {
      audio_render_->SetEndOfStream();
    }
    return false;
  }
  // The first window again (its first attempt did not complete) keeps its
  // "from the start" code.
  start_comparison_operator_ = window_start_ == 0 ? kFromStart : kAtOrAfter;
  start_timestamp_ = window_start_ * 1000;
  end_comparison_operator_ = kBefore;
  end_timestamp_ = window_end_ * 1000;
  talvor::Log("seek %lld to %lld", static_cast<long long>(window_start_),
              static_cast<long long>(window_end_));
  return true;
}

int64_t PullStream::RecordingSeconds() const {
  return static_cast<int64_t>(std::ceil(static_cast<float>(duration_) / 1000.0f));
}

bool PullStream::RecordingPlayedOut() const {
  return stream_type_ == talvor::StreamType::Playback && duration_ != 0 &&
         window_start_ >= RecordingSeconds();
}

void PullStream::AdvancePlaybackWindow() {
  window_start_ = window_end_;
  ++window_exponent_;
  window_frames_ = {};
}

void PullStream::ResetStream() {
  fresh_start_ = true;
}

void PullStream::ApplyFreshStart() {
  if (!fresh_start_.exchange(false)) {
    return;
  }
  window_exponent_ = 1;
  window_start_ = 0;
  window_end_ = 0;
  window_frames_ = {};
  duration_ = 0;
  stream_type_ = talvor::StreamType::Live;
  // A recording still playing out its last window ends here; its frames and
  // timeline go with it.
  if (audio_render_ != nullptr) {
    audio_render_->Stop();
    audio_render_->ClearPlayback();
  }
  if (video_render_ != nullptr) {
    video_render_->Stop();
    video_render_->ClearPlayback();
  }
}

void PullStream::Reset() {
  recv_packets_ = 0;
  has_audio_ = false;
  has_video_ = false;
  if (video_render_ != nullptr) {
    video_render_->ResetConnectionState();
  }
  talvor::MutexLock lock(&stats_mutex_);
  stats_ = talvor::PlayerStats{};
  Report(kStatsReset);
}

// The record is lent whole, never while the other thread rewrites it.
void PullStream::Report(int kind) {
  if (stats_callback_ != nullptr) {
    stats_callback_(instance_, &stats_, kind);
  }
}

void PullStream::ReportAttemptFailure() {
  // An attempt that a pause cut short is no failure of the service.
  if (attempt_reportable_ && running_ && failure_callback_ != nullptr) {
    failure_callback_(instance_, attempt_);
  }
}

void* PullStream::NewRun(void* self) {
  static_cast<PullStream*>(self)->RunStreamThread();
  return nullptr;
}

void PullStream::RunStreamThread() {
  while (!leave_) {
    if (!running_) {
      stream_clock_->Wait(kIdlePollMs);
      continue;
    }
    ApplyFreshStart();
    window_completed_ = false;
    // The whole recording has arrived: nothing to connect for. The session
    // and its statistics stay while the renders play out what they hold.
    if (RecordingPlayedOut()) {
      SetPlaybackParam();
      continue;
    }
    bool receive = handshake_;
    if (!handshake_) {
      Reset();
      // The picture's drawing is made ready while the service answers.
      if (video_render_ != nullptr) {
        video_render_->PrepareSurface();
      }
      const int result = DoHandshake();
      if (result != 1) {
        ReportAttemptFailure();
      }
      receive = result == 1;
      // Result 0: the service was reached but refused or broke the
      // exchange; -1: nothing was sent, or the recording has ended (then
      // `running` is clear).
    }
    if (receive) {
      DoPacket();
    }
    Stream::Stop();
    handshake_ = false;
    // Only a completed playback window is followed at once by the next
    // one; anything else (a live connection ending, a refused or failed
    // connection, a window cut short) waits before the next attempt, so a
    // service that closes at once is asked at most twice a second.
    if (running_ && !window_completed_) {
      stream_clock_->Wait(kReconnectWaitMs);
    }
  }
  Stream::Stop();
}

void* PullStream::StatsWorker(void* self) {
  static_cast<PullStream*>(self)->RunStatsThread();
  return nullptr;
}
