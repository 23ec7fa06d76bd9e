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
  ~FrameQueue();  // Frees every frame still held.

  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == slots_.size(); }

  // Takes ownership; false (ownership stays with the caller) when full.
  bool PushBack(talvor::Frame* frame);
  // Hands ownership back; null when empty.
  talvor::Frame* PopFront();
  // The frame `index` places from the front; index < size().
  talvor::Frame* at(size_t index) const { return slots_[(head_ + index) % slots_.size()]; }
  // Frees every frame.
  void Clear();

 private:
  std::vector<talvor::Frame*> slots_;
  size_t head_ = 0;
  size_t size_ = 0;
};

#endif  // SDK_AUDIO_FRAME_QUEUE_H_
