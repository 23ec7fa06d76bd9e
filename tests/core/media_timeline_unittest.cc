// The timeline ring: records come back as written, in order; a reader that
// falls behind by more than the capacity is told what it lost; a reader on
// another thread never sees a record torn between two writes.

#include "media_timeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

talvor::VideoFrameTimes RecordNumber(uint64_t n) {
  talvor::VideoFrameTimes times;
  times.rtp_timestamp = static_cast<uint32_t>(n * 3000);
  times.flags = static_cast<uint8_t>(n & 0xFF);
  times.arrival_ns = static_cast<int64_t>(n);
  times.due_ns = static_cast<int64_t>(n) + 1;
  times.taken_ns = static_cast<int64_t>(n) + 2;
  times.decode_start_ns = static_cast<int64_t>(n) + 3;
  times.decode_end_ns = static_cast<int64_t>(n) + 4;
  times.present_ns = static_cast<int64_t>(n) + 5;
  return times;
}

bool Consistent(const talvor::VideoFrameTimes& times, uint64_t n) {
  const talvor::VideoFrameTimes expected = RecordNumber(n);
  return times.rtp_timestamp == expected.rtp_timestamp && times.flags == expected.flags &&
         times.arrival_ns == expected.arrival_ns && times.due_ns == expected.due_ns &&
         times.taken_ns == expected.taken_ns && times.decode_start_ns == expected.decode_start_ns &&
         times.decode_end_ns == expected.decode_end_ns && times.present_ns == expected.present_ns;
}

TEST(TimelineRingTest, KeepsTheLatestCapacityRecordsInOrder) {
  talvor::VideoTimeline ring(4);
  talvor::VideoFrameTimes out;
  EXPECT_EQ(ring.written(), 0u);
  EXPECT_FALSE(ring.Read(0, &out));
  for (uint64_t n = 0; n < 6; ++n) {
    ring.Append(RecordNumber(n));
  }
  EXPECT_EQ(ring.written(), 6u);
  EXPECT_FALSE(ring.Read(1, &out)) << "overwritten";
  for (uint64_t n = 2; n < 6; ++n) {
    ASSERT_TRUE(ring.Read(n, &out)) << n;
    EXPECT_TRUE(Consistent(out, n)) << n;
  }
  EXPECT_FALSE(ring.Read(6, &out)) << "not written yet";
}

// A small ring written as fast as one thread can while another reads: every
// record that Read returns is whole and is the one asked for.
TEST(TimelineRingTest, ConcurrentReaderNeverSeesTornRecord) {
  talvor::VideoTimeline ring(8);
  constexpr uint64_t kRecords = 200000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (uint64_t n = 0; n < kRecords; ++n) {
      ring.Append(RecordNumber(n));
    }
    done = true;
  });
  uint64_t read = 0;
  uint64_t lost = 0;
  while (!done || read < ring.written()) {
    const uint64_t written = ring.written();
    if (read >= written) {
      continue;
    }
    talvor::VideoFrameTimes out;
    if (ring.Read(read, &out)) {
      ASSERT_TRUE(Consistent(out, read)) << read;
    } else {
      ++lost;
    }
    ++read;
  }
  writer.join();
  EXPECT_EQ(read, kRecords);
  EXPECT_LT(lost, kRecords);
}

}  // namespace
