/*
 * Maps media time to clock time through one anchor pair, guarded together with the state by the
 * mutex. Play sets the anchor, Buffer moves its media half to the position reached, and DueAt and
 * MediaNow convert in opposite directions. A state change is made under the lock and reported
 * through Enter after release.
 */
#include "video/playback_schedule.h"

#include "video/render_clock.h"

void PlaybackSchedule::set_reporter(Reporter reporter, void* instance) {
  reporter_ = reporter;
  instance_ = instance;
}

double PlaybackSchedule::Now() const {
  talvor::MutexLock lock(&mutex_);
  return clock_->Now();
}

void PlaybackSchedule::Buffer() {
  {
    talvor::MutexLock lock(&mutex_);
    if (state_ == State::kBuffering) {
      return;
    }
    if (state_ == State::kPlaying) {
      // Stores the position reached, since MediaNow returns anchor_media_ as it stands while
      // buffering.
      anchor_media_ = MediaAtLocked(clock_->Now());
    }
    state_ = State::kBuffering;
  }
  // The lock is released by now, so a reporter that calls back into the schedule does not
  // deadlock.
  Enter(State::kBuffering);
}

// Re-anchors on each call, even when already playing; only a change of state is reported.
void PlaybackSchedule::Play(double media_seconds) {
  bool changed = false;
  {
    talvor::MutexLock lock(&mutex_);
    anchor_time_ = clock_->Now();
    anchor_media_ = media_seconds;
    changed = state_ != State::kPlaying;
    state_ = State::kPlaying;
  }
  if (changed) {
    Enter(State::kPlaying);
  }
}

void PlaybackSchedule::End() {
  {
    talvor::MutexLock lock(&mutex_);
    if (state_ == State::kStopped || state_ == State::kIdle) {
      return;
    }
    state_ = State::kStopped;
  }
  Enter(State::kStopped);
}

void PlaybackSchedule::Clear() {
  talvor::MutexLock lock(&mutex_);
  state_ = State::kIdle;
  anchor_time_ = 0;
  anchor_media_ = 0;
}

bool PlaybackSchedule::playing() const {
  talvor::MutexLock lock(&mutex_);
  return state_ == State::kPlaying;
}

bool PlaybackSchedule::active() const {
  talvor::MutexLock lock(&mutex_);
  return state_ == State::kPlaying || state_ == State::kBuffering;
}

double PlaybackSchedule::DueAt(double media_seconds) const {
  talvor::MutexLock lock(&mutex_);
  // After Play(5) at clock time 100, media time 7 is due at 102.
  return anchor_time_ + (media_seconds - anchor_media_);
}

double PlaybackSchedule::MediaNow() const {
  talvor::MutexLock lock(&mutex_);
  if (state_ != State::kPlaying) {
    return anchor_media_;
  }
  return MediaAtLocked(clock_->Now());
}

double PlaybackSchedule::MediaAtLocked(double now) const {
  return anchor_media_ + (now - anchor_time_);
}

void PlaybackSchedule::Enter(State state) {
  if (reporter_ == nullptr) {
    return;
  }
  switch (state) {
    case State::kBuffering:
      reporter_(instance_, talvor::PlayerState::Buffering);
      break;
    case State::kPlaying:
      reporter_(instance_, talvor::PlayerState::Playing);
      break;
    case State::kStopped:
      reporter_(instance_, talvor::PlayerState::Stopped);
      break;
    case State::kIdle:
      break;
  }
}
