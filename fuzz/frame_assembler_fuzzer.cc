// Feeds arbitrary packet sequences to the access-unit assembler. The first
// byte picks the codec; then each chunk starts with a control byte (bit 1:
// marker; bits 2-3: the
// timestamp moves on, stays, or the sequence number skips ahead; bit 4:
// session parameter sets) and a length byte. Every unit handed on must lie
// inside the assembler's buffer and, for H.264, be well-formed
// length-prefixed NAL units.
#include <cstddef>
#include <cstdint>

#include "frame_assembler.h"

namespace {

class CheckingSink : public AccessUnitSink {
 public:
  void OnAccessUnit(const AccessUnit& unit) override {
    if (unit.data == nullptr || unit.size == 0 || unit.size > FrameAssembler::kCapacity + 4096) {
      __builtin_trap();
    }
    volatile uint8_t last = unit.data[unit.size - 1];  // In bounds for ASan.
    (void)last;
    if (!h264) {
      return;
    }
    size_t at = 0;
    while (at < unit.size) {
      if (unit.size - at < 5) {
        __builtin_trap();
      }
      const size_t length = (static_cast<size_t>(unit.data[at]) << 24) |
                            (static_cast<size_t>(unit.data[at + 1]) << 16) |
                            (static_cast<size_t>(unit.data[at + 2]) << 8) | unit.data[at + 3];
      if (length == 0 || length > unit.size - at - 4) {
        __builtin_trap();
      }
      at += 4 + length;
    }
  }
  bool h264 = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FrameAssembler assembler;
  CheckingSink sink;
  RtpPacketInfo info;
  static const uint8_t kSps[] = {0x67, 0x42, 0xC0, 0x1F};
  static const uint8_t kPps[] = {0x68, 0xCE};
  if (size < 1) {
    return 0;
  }
  sink.h264 = !(data[0] & 1);
  size_t at = 1;
  while (at + 2 <= size) {
    const uint8_t control = data[at];
    size_t length = data[at + 1] * 37u;
    at += 2;
    if (length > size - at) {
      length = size - at;
    }
    if (control & 0x10) {
      assembler.SetSessionParameterSets(kSps, sizeof(kSps), kPps, sizeof(kPps));
    }
    switch ((control >> 2) & 0x03) {
      case 1:
        info.timestamp += 3000;
        break;
      case 2:
        info.sequence_number += 3;
        break;
      default:
        break;
    }
    info.marker = control & 0x02;
    const FrameAssembler::Result result = sink.h264
                                              ? assembler.PushH264(info, data + at, length, &sink)
                                              : assembler.PushAv1(info, data + at, length, &sink);
    ++info.sequence_number;
    if (result == FrameAssembler::Result::kEndLoop) {
      break;
    }
    at += length;
  }
  return 0;
}
