// PlaybackSchedule: when each moment of a recording is due on the render's
// steady clock. It is anchored when the first picture is presented (or,
// for a recording without video, the first sound), so that media time m is
// due at anchor_time + (m - anchor_media). It stops while the renders wait
// for data and is anchored afresh when they resume. Pacing against it
// subtracts decode and present time by construction, and the audio render
// follows the same schedule, so picture and sound of one moment are
// presented together.
//
// It also holds the player state of a recording: Buffering while waiting
// for data, Playing while pictures or sound are presented, Stopped after the
// end; each change is reported once through the reporter.
//
// Threads: the video render thread drives it (Buffer, Play, End); the audio
// device's thread reads it, and drives it when the recording has no video;
// the statistics thread reads active(); the stream thread calls Clear and
// set_video while the render threads are stopped or before they use it.
// Every call takes the schedule's lock; the reporter runs outside it.

#ifndef SDK_VIDEO_PLAYBACK_SCHEDULE_H_
#define SDK_VIDEO_PLAYBACK_SCHEDULE_H_

#include <atomic>

#include "mutex.h"
#include "packet.h"

class RenderClock;

class PlaybackSchedule {
 public:
  using Reporter = void (*)(void* instance, talvor::PlayerState state);

  // The least media queued before presenting begins or resumes, and the
  // most that lead grows to after the queue has run dry.
  static constexpr double kMinLeadSeconds = 1.0;
  static constexpr double kMaxLeadSeconds = 8.0;
  // The lead for media that arrives about as fast as it plays (a service
  // sending at real-time pace): it covers the next window's start-up.
  static constexpr double kPacedLeadSeconds = 3.0;

  // Due times are on `clock` (not owned; it outlives the schedule).
  explicit PlaybackSchedule(RenderClock* clock) : clock_(clock) {}

  // Set once, before use.
  void set_reporter(Reporter reporter, void* instance);

  // Whether the video render drives the schedule (the recording has video).
  void set_video(bool video) { video_ = video; }
  bool video() const { return video_; }

  // Waiting for data: the schedule stops where it is.
  void Buffer();
  // Presenting `media_seconds` now: the schedule runs from here.
  void Play(double media_seconds);
  // The recording has been presented to its end.
  void End();
  // Forgets everything, reports nothing: a new recording.
  void Clear();

  bool playing() const;
  // Buffering or playing: a recording is under way.
  bool active() const;
  // Steady seconds at which `media_seconds` is due; meaningful while playing.
  double DueAt(double media_seconds) const;
  // The media time due now; where it stopped when not playing.
  double MediaNow() const;
  double Now() const;

 private:
  enum class State { kIdle, kBuffering, kPlaying, kStopped };
  void Enter(State state);
  double MediaAtLocked(double now) const REQUIRES(mutex_);

  Reporter reporter_ = nullptr;
  void* instance_ = nullptr;
  RenderClock* const clock_;
  std::atomic<bool> video_{true};

  mutable talvor::Mutex mutex_;
  State state_ GUARDED_BY(mutex_) = State::kIdle;
  double anchor_time_ GUARDED_BY(mutex_) = 0;
  double anchor_media_ GUARDED_BY(mutex_) = 0;
};

#endif  // SDK_VIDEO_PLAYBACK_SCHEDULE_H_
