/*
 * Checks a Base58 codec in both directions. Fixed vectors pin its output for one alphabet, round
 * trips with seeded random bytes cover three more, and the last tests probe refusals and buffer
 * limits. A codec needs its alphabet set before use: without one, encoding writes nothing and
 * decoding gives -1. The Encode helper turns the codec's output buffer into a string, so in these
 * tests an empty string stands for "nothing was written".
 */
#include "base58.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr char kBitcoin[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
// The service's three alphabets (pull hash, SDP hash, SDP number hash).
constexpr const char* kServiceAlphabets[] = {
    "emrHwPzFQNct47ikYDVbyTo9dqESGshpajRxJK3X6CnL1AZu2BUgvWf85M",
    "LYPUFozNrc5CJSV1nta38b9sd74Tv6xXBgyHepAKDWq2REhfwGMiZjkmQu",
    "zVHJgY14tr5j63pkfR8ZmuwDQoeATdLNx2biaGcMs9yCnvB7KhXWUEFPSq",
};

// Reads two hex digits per byte. An odd digit at the end is dropped, and an empty string gives no
// bytes because the bound adds to i instead of subtracting from the size.
std::vector<unsigned char> FromHex(const std::string& hex) {
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string Encode(const Base58& codec,
                   const std::vector<unsigned char>& bytes,
                   int dst_len = 512) {
  // One byte more than the codec is told about, all zero, so the result is terminated even if the
  // codec fills dst_len bytes or writes nothing.
  std::vector<unsigned char> dst(static_cast<size_t>(dst_len) + 1, 0);
  codec.Encode(bytes.data(), static_cast<int>(bytes.size()), dst.data(), dst_len);
  return reinterpret_cast<const char*>(dst.data());
}

TEST(Base58Test, BitcoinAlphabetKnownVectors) {
  // Common Base58 vectors (no checksum), as published with the Bitcoin codec.
  struct Case {
    std::string hex;
    std::string text;
  } cases[] = {
      {"000001", "112"},
      {"61", "2g"},
      {"626262", "a3gV"},
      {"636363", "aPEr"},
      {"48656c6c6f20576f726c6421", "2NEpo7TZRRrLZSi2U"},
      {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
      {"516b6fcd0f", "ABnLTmg"},
      {"572e4794", "3EFU7m"},
      {"00000000", "1111"},
      {"ff", "5Q"},
  };
  Base58 codec;
  codec.alphabet = kBitcoin;
  // Leading zero bytes become leading '1's: 000001 gives "11" for the two zeros and '2' for the
  // value 1. Otherwise the bytes form one big number: 0x61 is 97 = 1 * 58 + 39, hence "2g".
  for (const Case& c : cases) {
    const std::vector<unsigned char> bytes = FromHex(c.hex);
    EXPECT_EQ(Encode(codec, bytes), c.text) << c.hex;
    unsigned char decoded[64] = {};
    const int length = codec.Decode(reinterpret_cast<const unsigned char*>(c.text.c_str()),
                                    static_cast<int>(c.text.size()), decoded, sizeof(decoded));
    // Stops the test on a wrong length, as the comparison below relies on it.
    ASSERT_EQ(length, static_cast<int>(bytes.size())) << c.text;
    EXPECT_EQ(memcmp(decoded, bytes.data(), bytes.size()), 0) << c.text;
  }
}

TEST(Base58Test, RoundTripsWithTheServiceAlphabets) {
  // A fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 random(42);
  for (const char* alphabet : kServiceAlphabets) {
    Base58 codec;
    codec.alphabet = alphabet;
    for (int size : {1, 2, 16, 28, 33, 100, 300}) {
      std::vector<unsigned char> bytes(static_cast<size_t>(size));
      for (auto& b : bytes) {
        b = static_cast<unsigned char>(random());
      }
      // Of the sizes above, 33 and 300 are multiples of 3 and get the zero.
      bytes[0] = size % 3 == 0 ? 0 : bytes[0];  // Some inputs lead with a zero byte.
      const std::string text = Encode(codec, bytes, 1024);
      ASSERT_FALSE(text.empty());
      // The spare byte is needed: a destination of exactly the decoded length counts as too small.
      std::vector<unsigned char> decoded(bytes.size() + 1);
      ASSERT_EQ(codec.Decode(reinterpret_cast<const unsigned char*>(text.c_str()),
                             static_cast<int>(text.size()), decoded.data(),
                             static_cast<int>(decoded.size())),
                size);
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), decoded.begin()));
    }
  }
}

TEST(Base58Test, EncodeWritesNothingUnlessTheTextFitsWithRoomToSpare) {
  Base58 codec;
  codec.alphabet = kBitcoin;
  const std::vector<unsigned char> bytes = FromHex("000001");  // "112": three characters.
  // A limit of 3 holds the characters but not a terminator, so the codec refuses; 4 is the
  // smallest that works.
  EXPECT_EQ(Encode(codec, bytes, 3), "");
  EXPECT_EQ(Encode(codec, bytes, 4), "112");
  EXPECT_EQ(Encode(codec, {}, 10), "");

  Base58 no_alphabet;
  EXPECT_EQ(Encode(no_alphabet, bytes), "");
  unsigned char dst[8] = {};
  codec.Encode(bytes.data(), -1, dst, sizeof(dst));
  EXPECT_EQ(dst[0], 0);
}

TEST(Base58Test, DecodeRefusesBadInput) {
  Base58 codec;
  codec.alphabet = kBitcoin;
  unsigned char dst[16] = {};
  auto decode = [&](const char* text, int dst_len = 16) {
    return codec.Decode(reinterpret_cast<const unsigned char*>(text),
                        static_cast<int>(strlen(text)), dst, dst_len);
  };
  EXPECT_EQ(decode("11O2"), -1);  // 'O' is not in the Bitcoin alphabet.
  // Both bytes after the '1' are above 127, outside ASCII, and must be refused like any other
  // unknown symbol.
  EXPECT_EQ(decode("1\xC3\xA9"), -1);
  // Empty text is valid and decodes to no bytes, unlike the -1 for bad input.
  EXPECT_EQ(decode(""), 0);
  EXPECT_EQ(codec.Decode(reinterpret_cast<const unsigned char*>("112"), 3, nullptr, 4), -1);

  // Too small a destination: the length is told, nothing is written.
  memset(dst, 0xAA, sizeof(dst));
  EXPECT_EQ(decode("112", 3), 3);
  EXPECT_EQ(dst[0], 0xAA);

  Base58 no_alphabet;
  EXPECT_EQ(no_alphabet.Decode(reinterpret_cast<const unsigned char*>("112"), 3, dst, 16), -1);
}

TEST(Base58Test, LongTextsDecodeWithinTheirBounds) {
  Base58 codec;
  codec.alphabet = kBitcoin;
  // 'z' is the highest digit, so the text stands for 58^5000 - 1, a number of roughly 3,660 bytes
  // against a destination of 16.
  const std::string text(5000, 'z');
  unsigned char dst[16] = {};
  const int length = codec.Decode(reinterpret_cast<const unsigned char*>(text.c_str()),
                                  static_cast<int>(text.size()), dst, sizeof(dst));
  EXPECT_GT(length, 16);
  // Still zero: a result that does not fit leaves the destination untouched.
  EXPECT_EQ(dst[0], 0);
}

}  // namespace
