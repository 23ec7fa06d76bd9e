#include "audio/frame_queue.h"

FrameQueue::FrameQueue(size_t capacity) : slots_(capacity > 0 ? capacity : 1, nullptr) {}

FrameQueue::~FrameQueue() {
  Clear();
}

bool FrameQueue::PushBack(talvor::Frame* frame) {
  if (full()) {
    return false;
  }
  slots_[(head_ + size_) % slots_.size()] = frame;
  ++size_;
  return true;
}

talvor::Frame* FrameQueue::PopFront() {
  if (size_ == 0) {
    return nullptr;
  }
  talvor::Frame* frame = slots_[head_];
  slots_[head_] = nullptr;
  head_ = (head_ + 1) % slots_.size();
  --size_;
  return frame;
}

void FrameQueue::Clear() {
  while (!empty()) {
    talvor::FreeFrame(PopFront());
  }
}
