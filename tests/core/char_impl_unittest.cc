/*
 * Checks that impl::Char hands out a zeroed block of the requested length, and that an index or a
 * copy outside that length gives null or changes nothing.
 */
#include "char_impl.h"

#include <gtest/gtest.h>

#include <cstring>

#include "util.h"

namespace {

TEST(CharTest, IsZeroFilledAndBoundsItsIndex) {
  impl::Char buffer(8192);
  ASSERT_NE(buffer.get(), nullptr);
  EXPECT_EQ(buffer.length(), 8192);
  for (long long i = 0; i < buffer.length(); ++i) {
    ASSERT_EQ(*buffer.get(i), 0);
  }
  // The index one past the end is accepted, as an end pointer; 8193 and -1 are the nearest ones
  // refused.
  EXPECT_EQ(buffer.get(8192), buffer.get() + 8192);
  EXPECT_EQ(buffer.get(8193), nullptr);
  EXPECT_EQ(buffer.get(-1), nullptr);
}

TEST(CharTest, SetCopiesOnlyWhatFits) {
  impl::Char buffer(8192);
  char source[8193];
  memset(source, 'x', sizeof(source));
  // One byte too many drops the whole copy instead of cutting it to 8192.
  buffer.set(source, 8193);
  EXPECT_EQ(buffer.get()[0], 0);
  buffer.set(nullptr, 4);
  buffer.set(source, 0);
  EXPECT_EQ(buffer.get()[0], 0);
  buffer.set(source, 8192);
  EXPECT_EQ(buffer.get()[8191], 'x');
  buffer.reset();
  EXPECT_EQ(buffer.get()[8191], 0);
}

TEST(CharTest, SetIntStoresHostOrder) {
  impl::Char buffer(8);
  // 300 is 0x0000012C; swapped first, it lands as big-endian bytes on a little-endian host.
  buffer.set(static_cast<int>(util::ByteSwap32(300)));
  const unsigned char expected[] = {0x00, 0x00, 0x01, 0x2C};
  EXPECT_EQ(memcmp(buffer.get(), expected, 4), 0);

  impl::Char small(3);
  // An int needs four bytes, so a block of three is left untouched.
  small.set(0x01020304);
  EXPECT_EQ(small.get()[0], 0);
}

TEST(CharTest, FailedOrEmptyAllocationHasNoBlock) {
  impl::Char empty(0);
  EXPECT_EQ(empty.get(), nullptr);
  EXPECT_EQ(empty.length(), 0);
  EXPECT_EQ(empty.get(0), nullptr);
  empty.set("ab", 2);
  empty.set(7);
  empty.reset();
}

}  // namespace
