// Feeds arbitrary payload sequences to the video depacketizers: the first
// byte of each chunk picks the codec and the next one the chunk's length.
#include <cstddef>
#include <cstdint>

#include "rtp_depacketizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FrameAssembler assembler;
  size_t at = 0;
  while (at + 2 <= size) {
    const bool av1 = data[at] & 1;
    size_t length = data[at + 1] * 37u;
    at += 2;
    if (length > size - at) {
      length = size - at;
    }
    const FrameAssembler::Result result =
        av1 ? assembler.PushAv1(data + at, length) : assembler.PushH264(data + at, length);
    if (result == FrameAssembler::Result::kFrame &&
        assembler.frame_size() > FrameAssembler::kCapacity) {
      __builtin_trap();
    }
    at += length;
  }
  return 0;
}
