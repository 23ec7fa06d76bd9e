/*
 * Checks the byte-order readers, the two text tests and the wall clock helper on small literal
 * inputs, including odd addresses, embedded null bytes and lengths of zero or less.
 */
#include "util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UtilTest, ReadsBigEndianFieldsFromAnyAlignment) {
  const unsigned char bytes[] = {0xAA, 0x00, 0x00, 0x01, 0x2C, 0x01, 0x02};
  // The field starts at an odd offset; its bytes 00 00 01 2C are loaded in host order and swapped
  // into 0x12C, which is 300.
  EXPECT_EQ(util::ByteSwap32(util::ByteTo32(bytes + 1)), 300u);
  EXPECT_EQ(util::ByteSwap16(util::ByteTo16(bytes + 5)), 0x0102);
  EXPECT_EQ(util::ByteSwap16(0x1234), 0x3412);
  EXPECT_EQ(util::ByteSwap32(0x11223344u), 0x44332211u);
}

TEST(UtilTest, IsDigitStringRefusesOnlyBytes80ToFE) {
  struct Case {
    // A std::string, because one case holds a null byte at which a C string would end.
    std::string text;
    // -1 stands for the whole text; other values are passed on unchanged, so 0 and -5 reach the
    // function itself.
    long long len;
    bool expected;
  } cases[] = {
      {R"({"code":0,"message":"ok"})", -1, true},
      {"caf\xC3\xA9", -1, false},
      {"a\xFF"
       "b",
       -1, true},
      {"\x80", -1, false},
      {"\xFE", -1, false},
      {std::string("a\0b", 3), -1, true},
      {"\xC3", 0, true},
      {"\xC3", -5, true},
      {"ab\xC3", 2, true},  // Only the first len bytes count.
  };
  for (const Case& c : cases) {
    const long long len = c.len == -1 ? static_cast<long long>(c.text.size()) : c.len;
    EXPECT_EQ(util::IsDigitString(c.text.data(), len), c.expected) << c.text;
  }
}

TEST(UtilTest, CheckStreamIdAcceptsOnlyAsciiLettersAndDigits) {
  EXPECT_TRUE(util::CheckStreamId("abcXYZ019"));
  // The empty string passes while null does not, so a caller that needs a nonempty id must check
  // for that itself.
  EXPECT_TRUE(util::CheckStreamId(""));
  EXPECT_FALSE(util::CheckStreamId("abc-1"));
  EXPECT_FALSE(util::CheckStreamId("a b"));
  EXPECT_FALSE(util::CheckStreamId("\xC3\xA9"));
  EXPECT_FALSE(util::CheckStreamId(nullptr));
}

TEST(UtilTest, UnixTimeIsMilliseconds) {
  const int64_t now = util::GetUnixTime();
  // A result in seconds would be a thousand times smaller and fail this bound.
  EXPECT_GT(now, 1700000000000LL);  // After November 2023, in milliseconds.
  EXPECT_LT(now, 4102444800000LL);  // Before 2100.
}

}  // namespace
