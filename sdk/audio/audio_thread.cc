/*
 * Tries a real-time thread first when one is requested, then a default one, so a refused priority
 * does not cost the caller its thread.
 */
#include "audio/audio_thread.h"

#include <sched.h>

#include "thread_attributes.h"

namespace {

constexpr int kRealtimePriority = 99;

bool StartRealtime(pthread_t* thread, void* (*routine)(void*), void* arg) {
  ThreadAttributes attributes;
  sched_param param = {};
  param.sched_priority = kRealtimePriority;
  // Without explicit scheduling the new thread would inherit its creator's policy and ignore the
  // two settings that follow.
  if (pthread_attr_setinheritsched(attributes.attr(), PTHREAD_EXPLICIT_SCHED) != 0 ||
      pthread_attr_setschedpolicy(attributes.attr(), SCHED_RR) != 0 ||
      pthread_attr_setschedparam(attributes.attr(), &param) != 0) {
    return false;
  }
  return pthread_create(thread, attributes.attr(), routine, arg) == 0;
}

}  // namespace

bool StartAudioThread(pthread_t* thread,
                      void* (*routine)(void*),
                      void* arg,
                      AudioThreadScheduling scheduling,
                      bool* realtime) {
  const bool granted =
      scheduling == AudioThreadScheduling::kRealtime && StartRealtime(thread, routine, arg);
  // The routine may already be running here, so it cannot count on finding this value set.
  if (realtime != nullptr) {
    *realtime = granted;
  }
  if (granted) {
    return true;
  }
  ThreadAttributes attributes;
  return pthread_create(thread, attributes.attr(), routine, arg) == 0;
}
