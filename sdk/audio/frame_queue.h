// FrameQueue: a fixed-capacity ring of owned frames. Its slots are allocated
// once, so pushing, popping and indexing never touch the heap: the output
// path takes frames from it on the device's real-time thread.
//
// Not synchronised: the audio render guards each queue with its own lock.

#ifndef SDK_AUDIO_FRAME_QUEUE_H_
#define SDK_AUDIO_FRAME_QUEUE_H_

#include <cstddef>
#include <vector>

#include "packet.h"

class FrameQueue {
 public:
  explicit FrameQueue(size_t capacity);

  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == slots_.size(); }

  // Takes `frame` and returns true; when full, returns false and leaves
  // `frame` with the caller.
  bool PushBack(talvor::FramePtr&& frame);
  // Hands the front frame on; null when empty.
  talvor::FramePtr PopFront();
  // The frame `index` places from the front, still held; index < size().
  talvor::Frame* at(size_t index) const { return slots_[(head_ + index) % slots_.size()].get(); }

 private:
  std::vector<talvor::FramePtr> slots_;
  size_t head_ = 0;
  size_t size_ = 0;
};

#endif  // SDK_AUDIO_FRAME_QUEUE_H_
