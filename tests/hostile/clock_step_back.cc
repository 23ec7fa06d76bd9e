// Preloaded into the hostile suite's player: from the first SIGUSR2 on, the
// calendar clock (gettimeofday, clock_gettime with CLOCK_REALTIME) reads one
// hour earlier, as after the system clock is stepped back. No privilege is
// needed and only the player process sees it.

#include <dlfcn.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>

namespace {

constexpr time_t kStepSeconds = 3600;
std::atomic<bool> stepped{false};

void OnStep(int) {
  stepped = true;
}

__attribute__((constructor)) void InstallStep() {
  struct sigaction action = {};
  action.sa_handler = &OnStep;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR2, &action, nullptr);
}

}  // namespace

extern "C" int gettimeofday(struct timeval* tv, void* tz) {
  using Real = int (*)(struct timeval*, void*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "gettimeofday"));
  const int result = real(tv, tz);
  if (result == 0 && stepped) {
    tv->tv_sec -= kStepSeconds;
  }
  return result;
}

extern "C" int clock_gettime(clockid_t clock, struct timespec* ts) {
  using Real = int (*)(clockid_t, struct timespec*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
  const int result = real(clock, ts);
  if (result == 0 && stepped && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
    ts->tv_sec -= kStepSeconds;
  }
  return result;
}
