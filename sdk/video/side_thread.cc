#include "video/side_thread.h"

#include <utility>

SideThread::SideThread(std::function<void()> job)
    : job_(std::move(job)), thread_([this] { Loop(); }) {}

SideThread::~SideThread() {
  {
    talvor::MutexLock lock(&mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SideThread::Run() {
  {
    talvor::MutexLock lock(&mutex_);
    requested_ = true;
    finished_ = false;
  }
  changed_.notify_all();
}

void SideThread::Wait() {
  talvor::MutexLock lock(&mutex_);
  while (requested_ && !finished_) {
    changed_.wait(mutex_);  // Woken as the job finishes.
  }
}

void SideThread::Loop() {
  for (;;) {
    {
      talvor::MutexLock lock(&mutex_);
      while (!requested_ && !stopping_) {
        changed_.wait(mutex_);  // Woken by Run and the destructor.
      }
      // A job requested before the stop still runs: its caller waits for it.
      if (!requested_) {
        return;
      }
    }
    job_();
    {
      talvor::MutexLock lock(&mutex_);
      requested_ = false;
      finished_ = true;
    }
    changed_.notify_all();
  }
}
