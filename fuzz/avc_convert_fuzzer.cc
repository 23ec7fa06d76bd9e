// Measures and converts arbitrary bytes as an H.264 access unit. The input
// is copied into a block of exactly its size, so any access outside it is
// caught by AddressSanitizer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "video/format/avc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) {
    return 0;
  }
  std::vector<uint8_t> buffer(data, data + size);
  const int32_t length = static_cast<int32_t>(size);
  const int32_t first = video::format::avc::find_next_code(buffer.data(), length);
  if (length >= 4 && (first < 1 || first > length)) {
    __builtin_trap();
  }
  video::format::avc::ConvertToAvccFormatBuffer(buffer.data(), length);
  return 0;
}
