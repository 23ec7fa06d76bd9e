#include "audio/frame_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "packet.h"

namespace {

talvor::FramePtr FrameNumbered(uint32_t number) {
  const uint8_t byte = 0;
  return talvor::NewFrame(talvor::MediaType::Audio, &byte, 1, number);
}

std::vector<uint32_t> Held(const FrameQueue& queue) {
  std::vector<uint32_t> numbers;
  for (size_t i = 0; i < queue.size(); ++i) {
    numbers.push_back(queue.at(i)->timestamp);
  }
  return numbers;
}

// The slots grow while the ring has wrapped: the frames keep their order
// across the move, and growing stops at the bound.
TEST(FrameQueueTest, GrowsFromAWrappedRingInOrderUpToItsBound) {
  constexpr size_t kBound = 3 * FrameQueue::kInitialSlots;
  FrameQueue queue(kBound);
  EXPECT_EQ(queue.capacity(), FrameQueue::kInitialSlots);
  uint32_t next = 0;
  uint32_t front = 0;
  // Half the slots pass through, so the head sits mid-ring.
  for (size_t i = 0; i < FrameQueue::kInitialSlots / 2; ++i) {
    ASSERT_TRUE(queue.PushBack(FrameNumbered(next++)));
    ASSERT_EQ(queue.PopFront()->timestamp, front++);
  }
  while (queue.PushBack(FrameNumbered(next))) {
    ++next;
  }
  EXPECT_TRUE(queue.full());
  EXPECT_EQ(queue.size(), kBound);
  EXPECT_EQ(queue.capacity(), kBound) << "doubled twice, the second time only up to the bound";
  std::vector<uint32_t> expected;
  for (uint32_t n = front; n < next; ++n) {
    expected.push_back(n);
  }
  EXPECT_EQ(Held(queue), expected);

  talvor::FramePtr refused = FrameNumbered(next);
  EXPECT_FALSE(queue.PushBack(std::move(refused)));
  ASSERT_NE(refused, nullptr) << "a refused frame stays with the caller";
  // Popped and refilled at the bound, it neither grows nor loses order.
  EXPECT_EQ(queue.PopFront()->timestamp, front++);
  EXPECT_TRUE(queue.PushBack(std::move(refused)));
  expected.erase(expected.begin());
  expected.push_back(next);
  EXPECT_EQ(Held(queue), expected);
  EXPECT_EQ(queue.capacity(), kBound);
}

}  // namespace
