// Parses arbitrary bytes as an AV1 sequence header OBU. The input is copied
// into a block of exactly its size, so any read outside it is caught by
// AddressSanitizer; a reported length never exceeds the buffer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "video/format/av1.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Most inputs are not sequence headers; their message would flood the log.
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) {
    return 0;
  }
  std::vector<uint8_t> buffer(data, data + size);
  int32_t length = 0;
  int32_t width = 0;
  int32_t height = 0;
  video::format::av1::ParseSequenceHeader(buffer.data(), static_cast<int32_t>(size), &length,
                                          &width, &height);
  if (length < 0 || static_cast<size_t>(length) > size) {
    __builtin_trap();
  }
  return 0;
}
