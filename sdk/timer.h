// Timer: a stopwatch on the monotonic clock, so a step of the system clock
// does not change a measured duration. A zero-filled Timer is valid.

#ifndef SDK_TIMER_H_
#define SDK_TIMER_H_

#include <cstdint>

struct Timer {
  int64_t begin_seconds;
  int64_t begin_nanoseconds;
  int64_t end_seconds;
  int64_t end_nanoseconds;
};

void BeginTimer(Timer* timer);
void UpdateTimer(Timer* timer);  // Restarts the measurement.
// Stores the current time as the end and returns the seconds since begin.
float GetTimerDuration(Timer* timer);

#endif  // SDK_TIMER_H_
