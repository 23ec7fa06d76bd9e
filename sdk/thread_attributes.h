// ThreadAttributes: a POSIX thread-attribute object for the life of a local
// value, passed to pthread_create and to setters such as the stack size.

#ifndef SDK_THREAD_ATTRIBUTES_H_
#define SDK_THREAD_ATTRIBUTES_H_

#include <pthread.h>

#include <cstddef>

// The stack of the engine's own threads (the pull stream's stream and
// statistics threads, the video render thread).
constexpr size_t kEngineThreadStackBytes = 8 * 1024 * 1024;

class ThreadAttributes {
 public:
  ThreadAttributes();
  ~ThreadAttributes();

  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  pthread_attr_t* attr() { return &attr_; }

 private:
  pthread_attr_t attr_;
};

#endif  // SDK_THREAD_ATTRIBUTES_H_
