// WaitableEvent: a wake-up pulse with timed waits. It does not remember a
// signal: Signal() wakes only the threads waiting at that moment, so waiters
// re-check their own condition and wait in bounded steps.
//
// Lifecycle: new -> Create() -> usable from any thread -> Destroy() -> delete.
// Owners signal (or Destroy, which wakes every waiter) before deleting.
//
// Timed waits run on the monotonic clock: a step of the system clock neither
// stretches nor cuts them.

#ifndef SDK_WAITABLE_EVENT_POSIX_H_
#define SDK_WAITABLE_EVENT_POSIX_H_

#include <pthread.h>
#include <time.h>

class WaitableEvent {
 public:
  WaitableEvent() = default;
  ~WaitableEvent();

  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;

  bool Create();
  // Wakes every waiter, waits until they have left, then releases the OS
  // objects. A second call does nothing.
  void Destroy();
  void Signal();
  void Reset();  // Identical to Signal().
  // Only timed waits: a signal is not remembered, so an untimed wait for one
  // sent just before it began would never end.
  void TimeWait(unsigned ms);

  // The absolute deadline of a TimeWait(ms) started at `now` (monotonic).
  static timespec Deadline(const timespec& now, unsigned ms);

 private:
  pthread_cond_t cond_;
  pthread_mutex_t mutex_;
  bool created_ = false;
  int waiters_ = 0;  // Guarded by mutex_; lets Destroy() outlive its waiters.
  pthread_cond_t left_;
};

#endif  // SDK_WAITABLE_EVENT_POSIX_H_
