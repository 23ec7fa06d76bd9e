/*
 * Reads the steady clock as a nanosecond count, unaffected by wall-clock changes.
 */
#include "media_timeline.h"

#include <chrono>

namespace talvor {

int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace talvor
