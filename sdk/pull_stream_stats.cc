/*
 * Fills stats_ from the media table and the renders and passes it on through Report. DoStats
 * records codec facts and the has_audio_stream and has_video_stream flags from media_.
 * RunStatsThread calls UpdateStats about once a second until leave_ is set, and UpdateStats
 * consults those flags when choosing which figures to write. Both writers hold stats_mutex_
 * through the Report call, so neither changes the figures while the other is reporting.
 */
#include <cmath>
#include <cstring>

#include "audio/audio_render.h"
#include "mutex.h"
#include "pull_stream.h"
#include "video/video_render.h"

namespace {

constexpr unsigned kStatsPeriodMs = 1000;

// strncpy adds no terminator when the name fills the field, so the last byte is set by hand;
// capacity must be at least 1.
void SetName(char* field, size_t capacity, const char* name) {
  strncpy(field, name, capacity - 1);
  field[capacity - 1] = '\0';
}

}  // namespace

void PullStream::DoStats() {
  talvor::MutexLock lock(&stats_mutex_);
  for (const MediaDescription& entry : media_) {
    if (entry.media_type == static_cast<int32_t>(talvor::MediaType::Audio)) {
      stats_.has_audio_stream = true;
      // Names match by exact case, and a name not listed leaves the codec field as it was.
      if (strcmp(entry.encoding_name, "opus") == 0) {
        SetName(stats_.audio_codec, sizeof(stats_.audio_codec), "Opus");
      }
      stats_.audio_sample_rate = entry.clock_rate;
      stats_.audio_channel = entry.channel_count;
    } else if (entry.media_type == static_cast<int32_t>(talvor::MediaType::Video)) {
      stats_.has_video_stream = true;
      if (strcmp(entry.encoding_name, "AV1") == 0) {
        SetName(stats_.video_codec, sizeof(stats_.video_codec), "AV1");
      } else if (strcmp(entry.encoding_name, "H264") == 0) {
        SetName(stats_.video_codec, sizeof(stats_.video_codec), "H.264");
      }
    }
  }
  Report(kStatsStreams);
}

void PullStream::RunStatsThread() {
  while (!leave_) {
    stats_event_->TimeWait(kStatsPeriodMs);
    // leave_ may have been set during the wait, so it is tested again before another report goes
    // out.
    if (leave_) {
      break;
    }
    UpdateStats();
  }
}

void PullStream::UpdateStats() {
  // Reading and zeroing in one atomic step loses no bytes counted meanwhile; the count is a
  // per-second rate only because the period is 1000 ms.
  const uint64_t bytes = recv_packets_.exchange(0);
  // A recording reports for as long as it plays, also after its last window
  // has arrived and between two windows' connections (while a new session
  // description is awaited, its pictures still come from the video render).
  const PlaybackSchedule* schedule =
      video_render_ != nullptr ? video_render_->playback_schedule() : nullptr;
  const bool recording = schedule != nullptr && schedule->active();
  const bool from_video = has_video_ || (recording && schedule->video());
  talvor::MutexLock lock(&stats_mutex_);
  const bool reporting = handshake_ || recording;
  if (from_video ? video_render_ == nullptr : audio_render_ == nullptr) {
    if (reporting) {
      Report(kStatsUpdate);
    }
    return;
  }
  float play_time = 0;
  float latency = 0;
  if (from_video) {
    play_time = video_render_->duration();
    latency = video_render_->latency();
  } else {
    const AudioRenderStats* audio = audio_render_->stats();
    play_time = audio->play_time;
    latency = audio->buffered;
  }
  int width = 0;
  int height = 0;
  int display_width = 0;
  int display_height = 0;
  int frame_count = 0;
  if (video_render_ != nullptr) {
    const int w = video_render_->video_width();
    const int h = video_render_->video_height();
    const int rotate = video_render_->rotate();
    // A picture turned a quarter shows its height as its width.
    const bool turned = video_render_->orientation() == 1 && (rotate == 90 || rotate == 270);
    // A 1920x1080 picture with orientation 1 and rotate 90 is reported as 1080x1920.
    width = turned ? h : w;
    height = turned ? w : h;
    display_width = video_render_->display_width();
    display_height = video_render_->display_height();
    frame_count = video_render_->TakeFrameCount();
  }
  // Only whole seconds are kept: 12.9 is stored as 12.
  stats_.duration_time = std::floor(play_time);
  stats_.byte_per_second = bytes;
  // Scaled by 1000, so 0.25 becomes 250.
  stats_.latency = latency * 1000.0f;
  if (stats_.has_audio_stream && has_audio_ && audio_render_ != nullptr) {
    stats_.audio_drop_frames = static_cast<int64_t>(audio_render_->stats()->dropped_frames.load());
  }
  if (stats_.has_video_stream || (recording && from_video)) {
    stats_.video_width = width;
    stats_.video_height = height;
    stats_.video_display_width = display_width;
    stats_.video_display_height = display_height;
    if (from_video && video_render_ != nullptr) {
      stats_.video_drop_frames = video_render_->dropped_frames();
    }
    stats_.video_frame_per_second = frame_count;
  }
  if (reporting) {
    Report(kStatsUpdate);
  }
}
