// Threads of the audio path. The live render thread and the output device's
// run thread ask for real-time round-robin scheduling at priority 99, which
// Linux refuses to an ordinary user (no CAP_SYS_NICE, RLIMIT_RTPRIO 0); they
// then run with default scheduling rather than not at all.

#ifndef SDK_AUDIO_AUDIO_THREAD_H_
#define SDK_AUDIO_AUDIO_THREAD_H_

#include <pthread.h>

enum class AudioThreadScheduling {
  kDefault,
  kRealtime,  // SCHED_RR at priority 99, default scheduling when refused.
};

// Starts `routine(arg)` on a joinable thread. False only when no thread could
// be created. `realtime` (may be null) receives whether SCHED_RR took.
bool StartAudioThread(pthread_t* thread,
                      void* (*routine)(void*),
                      void* arg,
                      AudioThreadScheduling scheduling,
                      bool* realtime = nullptr);

#endif  // SDK_AUDIO_AUDIO_THREAD_H_
