#include "audio/frame_queue.h"

#include <utility>

FrameQueue::FrameQueue(size_t capacity) : slots_(capacity > 0 ? capacity : 1) {}

bool FrameQueue::PushBack(talvor::FramePtr&& frame) {
  if (full()) {
    return false;
  }
  slots_[(head_ + size_) % slots_.size()] = std::move(frame);
  ++size_;
  return true;
}

talvor::FramePtr FrameQueue::PopFront() {
  if (size_ == 0) {
    return nullptr;
  }
  talvor::FramePtr frame = std::move(slots_[head_]);
  head_ = (head_ + 1) % slots_.size();
  --size_;
  return frame;
}
