/*
 * Builds the pulse from a mutex and two condition variables: TimeWait() sleeps on cond_, and the
 * last waiter to leave signals left_, where Destroy() waits for the count to reach zero. Until
 * Create() has succeeded, Signal(), TimeWait() and Destroy() return without touching the pthread
 * objects. TimeWait() returns nothing, so a signal and a timeout look alike to its caller.
 */
#include "waitable_event_posix.h"

#include <cstdint>

WaitableEvent::~WaitableEvent() {
  Destroy();
}

bool WaitableEvent::Create() {
  if (created_) {
    return true;
  }
  pthread_condattr_t monotonic;
  if (pthread_condattr_init(&monotonic) != 0) {
    return false;
  }
  // Must match the clock TimeWait() reads: against the default system clock a monotonic deadline
  // would normally lie long past and waits would end at once.
  pthread_condattr_setclock(&monotonic, CLOCK_MONOTONIC);
  const int made = pthread_cond_init(&cond_, &monotonic);
  pthread_condattr_destroy(&monotonic);
  if (made != 0) {
    return false;
  }
  if (pthread_cond_init(&left_, nullptr) != 0) {
    pthread_cond_destroy(&cond_);
    return false;
  }
  if (pthread_mutex_init(&mutex_, nullptr) != 0) {
    pthread_cond_destroy(&left_);
    pthread_cond_destroy(&cond_);
    return false;
  }
  waiters_ = 0;
  created_ = true;
  return true;
}

void WaitableEvent::Destroy() {
  if (!created_) {
    return;
  }
  pthread_mutex_lock(&mutex_);
  pthread_cond_broadcast(&cond_);
  // A woken waiter still needs the mutex to return: the objects may only go
  // once every waiter is out.
  while (waiters_ > 0) {
    pthread_cond_wait(&left_, &mutex_);
  }
  created_ = false;
  pthread_mutex_unlock(&mutex_);
  pthread_cond_destroy(&left_);
  pthread_cond_destroy(&cond_);
  pthread_mutex_destroy(&mutex_);
}

void WaitableEvent::Signal() {
  if (created_) {
    pthread_cond_broadcast(&cond_);
  }
}

void WaitableEvent::Reset() {
  Signal();
}

timespec WaitableEvent::Deadline(const timespec& now, unsigned ms) {
  constexpr int64_t kNanosecondsPerSecond = 1000000000;
  // With tv_nsec 900000000 and 1250 ms the sum is 1150000000: the deadline gains 1 + 1 seconds and
  // keeps 150000000, below the billion pthread_cond_timedwait() requires.
  const int64_t nanoseconds = static_cast<int64_t>(now.tv_nsec) + int64_t{ms % 1000u} * 1000000;
  timespec deadline;
  deadline.tv_sec =
      now.tv_sec + static_cast<time_t>(ms / 1000u + nanoseconds / kNanosecondsPerSecond);
  deadline.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);
  return deadline;
}

void WaitableEvent::TimeWait(unsigned ms) {
  if (!created_) {
    return;
  }
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const timespec deadline = Deadline(now, ms);
  pthread_mutex_lock(&mutex_);
  ++waiters_;
  pthread_cond_timedwait(&cond_, &mutex_, &deadline);
  if (--waiters_ == 0) {
    pthread_cond_signal(&left_);
  }
  pthread_mutex_unlock(&mutex_);
}
