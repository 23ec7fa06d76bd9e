/*
 * Measures elapsed time as the difference between two clock readings kept in the caller's Timer.
 */
#include "timer.h"

#include <time.h>

namespace {

void ReadClock(int64_t* seconds, int64_t* nanoseconds) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  *seconds = now.tv_sec;
  *nanoseconds = now.tv_nsec;
}

}  // namespace

void BeginTimer(Timer* timer) {
  ReadClock(&timer->begin_seconds, &timer->begin_nanoseconds);
}

void UpdateTimer(Timer* timer) {
  BeginTimer(timer);
}

float GetTimerDuration(Timer* timer) {
  ReadClock(&timer->end_seconds, &timer->end_nanoseconds);
  // The nanosecond difference may be negative: from 1 s 900000000 ns to 3 s 100000000 ns is 2e9 -
  // 8e8, or 1.2 s.
  const double nanoseconds = static_cast<double>(timer->end_seconds - timer->begin_seconds) * 1e9 +
                             static_cast<double>(timer->end_nanoseconds - timer->begin_nanoseconds);
  return static_cast<float>(nanoseconds * 1e-9);
}
