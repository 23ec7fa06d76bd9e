#include "waitable_event_posix.h"

#include <cstdint>

WaitableEvent::~WaitableEvent() {
  Destroy();
}

bool WaitableEvent::Create() {
  if (created_) {
    return true;
  }
  if (pthread_cond_init(&cond_, nullptr) != 0) {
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

void WaitableEvent::Wait() {
  if (!created_) {
    return;
  }
  pthread_mutex_lock(&mutex_);
  ++waiters_;
  pthread_cond_wait(&cond_, &mutex_);
  if (--waiters_ == 0) {
    pthread_cond_signal(&left_);
  }
  pthread_mutex_unlock(&mutex_);
}

timespec WaitableEvent::Deadline(const timeval& now, unsigned ms) {
  timespec deadline;
  deadline.tv_sec = now.tv_sec + ms / 1000;
  uint32_t nanoseconds = static_cast<uint32_t>(now.tv_usec) * 1000u + (ms % 1000u) * 1000000u;
  if (nanoseconds >= 1000000000u) {
    nanoseconds -= 1000000000u;
    deadline.tv_sec += 1;
  }
  deadline.tv_nsec = nanoseconds;
  return deadline;
}

void WaitableEvent::TimeWait(unsigned ms) {
  if (!created_) {
    return;
  }
  timeval now;
  gettimeofday(&now, nullptr);
  const timespec deadline = Deadline(now, ms);
  pthread_mutex_lock(&mutex_);
  ++waiters_;
  pthread_cond_timedwait(&cond_, &mutex_, &deadline);
  if (--waiters_ == 0) {
    pthread_cond_signal(&left_);
  }
  pthread_mutex_unlock(&mutex_);
}
