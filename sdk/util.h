// Byte-order reads of received data, text checks and the wall clock.
// The engine runs on little-endian processors only: a big-endian 32-bit field
// is read as ByteSwap32(ByteTo32(p)).

#ifndef SDK_UTIL_H_
#define SDK_UTIL_H_

#include <cstdint>

namespace util {

// The value stored at `p` in host order, from any alignment.
uint16_t ByteTo16(const void* p);
uint32_t ByteTo32(const void* p);

uint16_t ByteSwap16(uint16_t value);
uint32_t ByteSwap32(uint32_t value);

// True when none of the first `len` bytes lies in 0x80..0xFE (and for len <= 0).
bool IsDigitString(const char* text, long long len);

// True when `id` is empty or only ASCII letters and digits. Null fails.
bool CheckStreamId(const char* id);

// Milliseconds since the Unix epoch, or 0 when the clock cannot be read.
int64_t GetUnixTime();

}  // namespace util

#endif  // SDK_UTIL_H_
