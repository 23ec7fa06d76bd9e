// Appends one H.264 unit behind its 4-byte big-endian length, the form the
// decoders take. Tests and fuzzers share it.

#ifndef TESTS_SUPPORT_LENGTH_PREFIXED_H_
#define TESTS_SUPPORT_LENGTH_PREFIXED_H_

#include <cstddef>
#include <cstdint>
#include <vector>

inline void AppendLengthPrefixed(const uint8_t* unit, size_t size, std::vector<uint8_t>* out) {
  const uint8_t prefix[4] = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                             static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
  out->insert(out->end(), prefix, prefix + sizeof(prefix));
  out->insert(out->end(), unit, unit + size);
}

#endif  // TESTS_SUPPORT_LENGTH_PREFIXED_H_
