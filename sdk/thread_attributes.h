// ThreadAttributes: a POSIX thread-attribute object for the life of a local
// value, passed to pthread_create and to setters such as the stack size.

#ifndef SDK_THREAD_ATTRIBUTES_H_
#define SDK_THREAD_ATTRIBUTES_H_

#include <pthread.h>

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
