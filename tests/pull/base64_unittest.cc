/*
 * Checks that Base64Decode stops at the first character outside its alphabet, returns the number
 * of bytes it made, and writes no more than three bytes per four characters.
 */
#include "base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Base64Test, DecodesUpToTheFirstCharacterOutsideTheAlphabet) {
  struct Case {
    const char* text;
    // A std::string, since decoded bytes may include zeros that would cut a C string short.
    std::string bytes;
  } cases[] = {
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TW", "M"},
      {"TWFu\nTWFu", "Man"},
      {"T", ""},
      {"", ""},
      {"TWFuTWE", "ManMa"},
      {"+/+/", "\xfb\xff\xbf"},
      {"Z2V0-", "get"},
      {"Z2V0\xC3\xA9", "get"},
      // SPS and PPS as a session description carries them (x264, 1280x720).
      {"Z2QAH6zZQFAFuwEQAAADABAAAAMDwPGDGWA=", std::string("\x67\x64\x00\x1f\xac\xd9\x40\x50\x05"
                                                           "\xbb\x01\x10\x00\x00\x03\x00\x10\x00"
                                                           "\x00\x03\x03\xc0\xf1\x83\x19\x60",
                                                           26)},
  };
  // Leftover bits are dropped: "TW" holds 12 bits and gives one byte, "T" holds 6 and gives none.
  for (const Case& c : cases) {
    char out[64] = {};
    const int length = Base64Decode(c.text, out);
    ASSERT_EQ(length, static_cast<int>(c.bytes.size())) << c.text;
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.bytes) << c.text;
  }
}

TEST(Base64Test, WritesAtMostThreeBytesPerFourCharacters) {
  const std::string text(4000, 'A');
  // 4000 characters make 4000 / 4 * 3 = 3000 bytes. The spare bytes hold 0x55, so a write past the
  // end shows.
  std::string out(3000 + 8, '\x55');
  EXPECT_EQ(Base64Decode(text.c_str(), out.data()), 3000);
  EXPECT_EQ(out[3000], '\x55');
  EXPECT_EQ(Base64Decode(nullptr, out.data()), 0);
}

}  // namespace
