/*
 * Small helpers that keep no state between calls.
 */
#include "util.h"

#include <sys/time.h>

#include <cstring>

namespace util {

uint16_t ByteTo16(const void* p) {
  // memcpy avoids the undefined behaviour of dereferencing a misaligned pointer.
  uint16_t value;
  memcpy(&value, p, sizeof(value));
  return value;
}

uint32_t ByteTo32(const void* p) {
  uint32_t value;
  memcpy(&value, p, sizeof(value));
  return value;
}

uint16_t ByteSwap16(uint16_t value) {
  return __builtin_bswap16(value);
}

uint32_t ByteSwap32(uint32_t value) {
  return __builtin_bswap32(value);
}

bool IsDigitString(const char* text, long long len) {
  if (len <= 0) {
    return true;
  }
  for (long long i = 0; i < len; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Letters and punctuation pass too, and so does 0xFF.
    if (byte >= 0x80 && byte <= 0xFE) {
      return false;
    }
  }
  return true;
}

bool CheckStreamId(const char* id) {
  if (id == nullptr) {
    return false;
  }
  // An empty text never enters the loop and passes, so callers that need an ID must test for that
  // themselves.
  for (const char* c = id; *c != '\0'; ++c) {
    const bool letter = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z');
    const bool digit = *c >= '0' && *c <= '9';
    if (!letter && !digit) {
      return false;
    }
  }
  return true;
}

int64_t GetUnixTime() {
  timeval now;
  if (gettimeofday(&now, nullptr) != 0) {
    return 0;
  }
  // Microseconds are truncated: 5 s and 250999 us give 5250.
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

}  // namespace util
