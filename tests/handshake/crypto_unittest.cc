// The handshake's cryptography against values computed independently with
// Python 3: hashlib.md5 for the key derivation, hmac + hashlib.sha256 for the
// signature, and cryptography's AESGCM (whose output, tag cut off, matches
// `openssl enc -aes-256-ctr` from counter IV||00000002).

#include "crypto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes two digits at a time, so "8fe2" gives {0x8f, 0xe2} and an empty string gives an empty
// vector. An odd last digit is dropped, and a pair with no hex digits in it, such as "zz", makes
// std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Writes the high nibble first and in lowercase, as Python's hexdigest does, so 0x0b becomes "0b"
// and results compare directly with the expected strings.
std::string ToHex(const uint8_t* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

// t = key; 8 times: t = hashlib.md5(t).hexdigest().encode()
struct DerivationCase {
  const char* base;
  // The 32 hex characters of the last round, kept as text: each round hashes the previous digest's
  // characters, not the 16 bytes they spell.
  const char* key_text;
};
constexpr DerivationCase kDerivations[] = {
    // The development service's pull key.
    {"omKgBBy7MJYYBrFFWO3ILjOoksj3vZJLTYmJag03OYDufCgo3yfkP9ZYd0cQ0KaD",
     "9cc87ca61700da1ee0bff16e8e865b06"},
    // Its streaming key.
    {"GZpZnCRPhI6ekdRNmCQfIkWnMsa2KcVqewz1NxvU1qexBqwZIsFqSTShsphf9KND",
     "e786fceff478eb9cfa1d2b0ed74abb41"},
    {"Talvor test key", "367b580e7c3ee55cfce584eebd5db86f"},
    {"", "6a0d8f756dfa9c1cd69fed28423ec8ca"},
};

TEST(CryptoTest, DerivesTheKeyTextWithEightLowercaseMd5Rounds) {
  for (const DerivationCase& c : kDerivations) {
    // The extra byte holds the terminating NUL that EXPECT_STREQ needs.
    char key_text[crypto::kAesKeyTextLength + 1];
    ASSERT_TRUE(crypto::DeriveAesKeyText(c.base, key_text));
    EXPECT_STREQ(key_text, c.key_text) << "base '" << c.base << "'";
  }
}

TEST(CryptoTest, DerivationWithoutABaseFailsWithAZeroedKey) {
  char key_text[crypto::kAesKeyTextLength + 1];
  // Filled with non-zero bytes first, so zeros found afterwards must have been written by the
  // failing call.
  std::memset(key_text, 'x', sizeof(key_text));
  EXPECT_FALSE(crypto::DeriveAesKeyText(nullptr, key_text));
  // Compares the whole array, terminator included; the explicit sizes keep the strings from ending
  // at the first zero byte.
  EXPECT_EQ(std::string(key_text, sizeof(key_text)), std::string(sizeof(key_text), '\0'));
}

TEST(CryptoTest, HmacSha256MatchesPython) {
  // hmac.new(LINUX key, app key + payload text, hashlib.sha256).hexdigest()
  const std::vector<uint8_t> key =
      FromHex("c3495d61381cf450e450c03ef022c3a03e3912ee2fd9ed0b698726e5ecc90390");
  const std::string input = "GkajHXhA7VVmz6LwmXBSzw8WHqc5BWyEfXtd5bMoZMVc3mJr7AoUXx2Wqd5ztAbC";
  uint8_t mac[crypto::kSha256Length];
  ASSERT_TRUE(crypto::HmacSha256(
      key.data(), key.size(), reinterpret_cast<const uint8_t*>(input.data()), input.size(), mac));
  EXPECT_EQ(ToHex(mac, sizeof(mac)),
            "bc7d0932d9308510b00045d90761e259c79cdc556819328bbe9daeace7d3e5a9");
}

TEST(CryptoTest, AesGcmMatchesPythonAndRoundTripsInPlace) {
  // AESGCM(derived pull key).encrypt(ivKey[:12], b"Talvor user data", None)[:16]
  const char* key_text = "9cc87ca61700da1ee0bff16e8e865b06";
  const std::vector<uint8_t> iv = FromHex("8fe29881f75811b94339642f");
  const std::string plain = "Talvor user data";
  std::vector<uint8_t> data(plain.begin(), plain.end());
  // The 32 characters themselves are the 256-bit key. Passing them through FromHex would give only
  // 16 bytes.
  const auto* key = reinterpret_cast<const uint8_t*>(key_text);

  ASSERT_TRUE(crypto::AesGcmEncrypt(key, iv.data(), data.data(), data.size(), data.data()));
  // Checked before decrypting, because a wrong key or counter used in both directions would still
  // round-trip.
  EXPECT_EQ(ToHex(data.data(), data.size()), "15cb67bea51ea38814008d33db4ca63e");
  ASSERT_TRUE(crypto::AesGcmDecrypt(key, iv.data(), data.data(), data.size(), data.data()));
  EXPECT_EQ(std::string(data.begin(), data.end()), plain);
}

TEST(CryptoTest, ConstantTimeEqualComparesEveryByte) {
  const uint8_t a[4] = {1, 2, 3, 4};
  // Differs from a in the last byte only, so a comparison that stops short would call them equal.
  const uint8_t b[4] = {1, 2, 3, 5};
  EXPECT_TRUE(crypto::ConstantTimeEqual(a, a, sizeof(a)));
  EXPECT_FALSE(crypto::ConstantTimeEqual(a, b, sizeof(a)));
}

}  // namespace
