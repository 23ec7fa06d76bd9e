// Standard Base64 (RFC 4648 §4), as the session description carries SRTP
// key parameters and H.264 parameter sets.

#ifndef SDK_BASE64_H_
#define SDK_BASE64_H_

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

// Decodes `in` up to its end, its first '=' or its first character outside
// the alphabet (so a line break ends it) into `out`, without a terminator.
// Returns the number of bytes written; `out` must hold 3 bytes per 4 input
// characters.
__attribute__((visibility("default"))) int Base64Decode(const char* in, char* out);

}  // extern "C"

// The padded Base64 text of `size` bytes at `data`.
std::string Base64Encode(const uint8_t* data, size_t size);

#endif  // SDK_BASE64_H_
