/*
 * Converts bytes to Base58 text and back by treating the input as one large big-endian number and
 * changing its base by repeated division. Encode and Decode share ConvertBase and differ in the
 * division step they pass in. Leading zeros are counted apart, since they add nothing to the
 * number's value.
 */
#include "base58.h"

#include <cstring>
#include <vector>

namespace {

// Divides the big-endian base-`from` number digits[start..] by `divisor` in
// place and returns the remainder.
int DivideInPlace(std::vector<unsigned char>& digits, size_t start, int from, int divisor) {
  // The remainder stays below the divisor, so each quotient fits its digit: from 256 to 58 the
  // largest value is 57 * 256 + 255 = 14847, and 14847 / 58 = 255.
  int remainder = 0;
  for (size_t i = start; i < digits.size(); ++i) {
    const int value = remainder * from + digits[i];
    digits[i] = static_cast<unsigned char>(value / divisor);
    remainder = value % divisor;
  }
  return remainder;
}

int Divmod58(std::vector<unsigned char>& digits, size_t start) {
  return DivideInPlace(digits, start, 256, 58);
}

int Divmod256(std::vector<unsigned char>& digits, size_t start) {
  return DivideInPlace(digits, start, 58, 256);
}

size_t CountLeadingZeros(const std::vector<unsigned char>& digits) {
  size_t zeros = 0;
  while (zeros < digits.size() && digits[zeros] == 0) {
    ++zeros;
  }
  return zeros;
}

// Repeated division of digits (base `from`) by `to`, least significant digit
// first, with leading zero digits carried over as zero outputs.
std::vector<unsigned char> ConvertBase(std::vector<unsigned char> digits,
                                       int (*divmod)(std::vector<unsigned char>&, size_t)) {
  const size_t zeros = CountLeadingZeros(digits);
  std::vector<unsigned char> reversed;
  reversed.reserve(digits.size() * 2);
  // Bytes {0, 1, 0} hold one leading zero and the number 256: the rounds give 24, then 4, so the
  // result is {0, 4, 24}.
  for (size_t start = zeros; start < digits.size();) {
    reversed.push_back(static_cast<unsigned char>(divmod(digits, start)));
    if (digits[start] == 0) {
      ++start;
    }
  }
  // A round drops at most one leading digit, so spent digits can yield extra zeros. Base-58 {1, 0}
  // gives 58, then 0, and that 0 must go.
  while (!reversed.empty() && reversed.back() == 0) {
    reversed.pop_back();
  }
  std::vector<unsigned char> out(zeros, 0);
  out.insert(out.end(), reversed.rbegin(), reversed.rend());
  return out;
}

}  // namespace

void Base58::Encode(const unsigned char* src, int src_len, unsigned char* dst, int dst_len) const {
  if (alphabet == nullptr || src == nullptr || src_len <= 0 || dst == nullptr) {
    return;
  }
  const std::vector<unsigned char> digits =
      ConvertBase(std::vector<unsigned char>(src, src + src_len), Divmod58);
  // The signed comparison makes a negative dst_len refuse the write.
  if (static_cast<long long>(digits.size()) >= dst_len) {
    return;
  }
  for (size_t i = 0; i < digits.size(); ++i) {
    dst[i] = static_cast<unsigned char>(alphabet[digits[i]]);
  }
}

int Base58::Decode(const unsigned char* text, int len, unsigned char* dst, int dst_len) const {
  if (dst == nullptr || alphabet == nullptr || text == nullptr) {
    return -1;
  }
  if (len <= 0) {
    return 0;
  }
  std::vector<unsigned char> digits(static_cast<size_t>(len));
  for (int i = 0; i < len; ++i) {
    // strchr would match NUL at the alphabet's terminator.
    if (text[i] >= 0x80 || text[i] == '\0') {
      return -1;
    }
    const char* found = strchr(alphabet, text[i]);
    if (found == nullptr || found - alphabet >= 58) {
      return -1;
    }
    digits[i] = static_cast<unsigned char>(found - alphabet);
  }
  const std::vector<unsigned char> bytes = ConvertBase(std::move(digits), Divmod256);
  const int length = static_cast<int>(bytes.size());
  // The length is returned even when nothing was copied, so the caller must compare it with
  // dst_len.
  if (length < dst_len) {
    memcpy(dst, bytes.data(), bytes.size());
  }
  return length;
}
