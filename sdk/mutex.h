// Mutex and MutexLock: the engine's lock, annotated so that Clang's
// -Wthread-safety checks at compile time which fields a lock guards
// (GUARDED_BY), which functions need it held (REQUIRES) and which must not
// hold it (EXCLUDES). Under GCC the annotations expand to nothing.
//
// Locks are taken only through MutexLock (RAII). A condition variable waits
// on the Mutex itself with std::condition_variable_any: Mutex is
// BasicLockable, and the analysis sees the lock held across the wait.

#ifndef SDK_MUTEX_H_
#define SDK_MUTEX_H_

#include <mutex>

#if defined(__clang__)
#define TALVOR_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TALVOR_THREAD_ANNOTATION(x)
#endif

// A field read or written only with the lock held.
#define GUARDED_BY(x) TALVOR_THREAD_ANNOTATION(guarded_by(x))
// A function called with the lock held.
#define REQUIRES(...) TALVOR_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function called without the lock (it takes the lock itself).
#define EXCLUDES(...) TALVOR_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) TALVOR_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TALVOR_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define CAPABILITY(x) TALVOR_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY TALVOR_THREAD_ANNOTATION(scoped_lockable)

namespace talvor {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // BasicLockable, for MutexLock and std::condition_variable_any only.
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds `mutex` from construction to the end of the scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_->lock(); }
  ~MutexLock() RELEASE() { mutex_->unlock(); }

  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* const mutex_;
};

}  // namespace talvor

#endif  // SDK_MUTEX_H_
