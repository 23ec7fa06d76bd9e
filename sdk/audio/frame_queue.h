// FrameQueue: a ring of owned frames holding at most `bound` of them. Its
// slots start few and double when a push finds them all taken, up to the
// bound, and are never given back: they follow the deepest the queue has
// been (a live stream's buffer time of frames, a recording's lead) rather
// than the bound, which only a stalled device comes near. Popping and
// indexing never touch the heap, since the output path takes frames on the
// device's real-time thread; only a push that grows the slots does, once
// per doubling.
//
// Not synchronised: the audio render guards each queue with its own lock.

#ifndef SDK_AUDIO_FRAME_QUEUE_H_
#define SDK_AUDIO_FRAME_QUEUE_H_

#include <cstddef>
#include <vector>

#include "packet.h"

class FrameQueue {
 public:
  // Slots allocated at first: 1.28 s of 20 ms frames.
  static constexpr size_t kInitialSlots = 64;

  explicit FrameQueue(size_t bound);

  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == bound_; }
  // Slots allocated now, at most the bound.
  size_t capacity() const { return slots_.size(); }

  // Takes `frame` and returns true; when full, returns false and leaves
  // `frame` with the caller.
  bool PushBack(talvor::FramePtr&& frame);
  // Hands the front frame on; null when empty.
  talvor::FramePtr PopFront();
  // The frame `index` places from the front, still held; index < size().
  talvor::Frame* at(size_t index) const { return slots_[(head_ + index) % slots_.size()].get(); }

 private:
  // Moves the frames, in order, into twice the slots (at most the bound).
  void Grow();

  const size_t bound_;
  std::vector<talvor::FramePtr> slots_;
  size_t head_ = 0;
  size_t size_ = 0;
};

#endif  // SDK_AUDIO_FRAME_QUEUE_H_
