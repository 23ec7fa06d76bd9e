// SideThread: a second thread for work split in two, as ScaledRgb converts
// half of a picture on it while the caller converts the other half.
// Threads: one caller (the owner) calls Run and then Wait, in pairs; the
// side thread runs the job between them. It is started with the object and
// joined by the destructor; its waits are woken by Run and the destructor.

#ifndef SDK_VIDEO_SIDE_THREAD_H_
#define SDK_VIDEO_SIDE_THREAD_H_

#include <condition_variable>
#include <functional>
#include <thread>

#include "mutex.h"

class SideThread {
 public:
  explicit SideThread(std::function<void()> job);
  ~SideThread();

  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;

  // Starts the job on the side thread and returns at once.
  void Run();
  // Returns once the job Run started has finished: what it wrote is then
  // visible to the caller.
  void Wait();

 private:
  void Loop();

  const std::function<void()> job_;  // Read by the side thread only.
  talvor::Mutex mutex_;
  std::condition_variable_any changed_;  // Signals each change of the flags below.
  bool requested_ GUARDED_BY(mutex_) = false;
  bool finished_ GUARDED_BY(mutex_) = false;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread thread_;  // Last: started once the fields above are made.
};

#endif  // SDK_VIDEO_SIDE_THREAD_H_
