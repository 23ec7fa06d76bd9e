/*
 * Only the head and the count are stored; the tail is derived from them, which lets a full ring
 * differ from an empty one.
 */
#include "audio/frame_queue.h"

#include <algorithm>
#include <utility>

FrameQueue::FrameQueue(size_t bound)
    : bound_(std::max<size_t>(bound, 1)), slots_(std::min(bound_, kInitialSlots)) {}

bool FrameQueue::PushBack(talvor::FramePtr&& frame) {
  if (full()) {
    return false;
  }
  if (size_ == slots_.size()) {
    Grow();
  }
  // Wraps past the end: with 64 slots, head 60 and 10 frames held, the new one lands in slot 6.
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

void FrameQueue::Grow() {
  std::vector<talvor::FramePtr> grown(std::min(bound_, 2 * slots_.size()));
  for (size_t i = 0; i < size_; ++i) {
    grown[i] = std::move(slots_[(head_ + i) % slots_.size()]);
  }
  slots_ = std::move(grown);
  head_ = 0;
}
