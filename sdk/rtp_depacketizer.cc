/*
 * Rebuilds coded units from packet payloads in one reused buffer. PushH264 and PushAv1 parse the
 * payload header, then use Begin to start a unit and Append to extend it; assembling_ tells
 * whether a fragment may still be added, and position_ is the end of the data. A finished unit
 * clears assembling_ but keeps position_ for frame_size(), so the caller must use the frame before
 * pushing the next packet, which may overwrite it.
 */
#include "rtp_depacketizer.h"

#include <cstring>
#include <new>

namespace {

constexpr uint8_t kFuA = 28;
constexpr uint8_t kFuStart = 0x80;
constexpr uint8_t kFuEnd = 0x40;
constexpr size_t kStartCodeBytes = 4;

constexpr uint8_t kAv1Z = 0x80;  // First element continues the previous packet's OBU.
constexpr uint8_t kAv1Y = 0x40;  // Last element continues in the next packet.
constexpr size_t kMaxLeb128Bytes = 10;

}  // namespace

FrameAssembler::FrameAssembler() {
  try {
    buffer_.resize(kCapacity);
  } catch (const std::bad_alloc&) {
    // The buffer stays empty, so ok() is false and both Push methods drop every packet.
    buffer_.clear();
  }
}

bool FrameAssembler::Begin(size_t offset, const uint8_t* data, size_t size) {
  assembling_ = false;
  position_ = 0;
  if (offset + size > buffer_.size()) {
    return false;
  }
  memcpy(buffer_.data() + offset, data, size);
  position_ = offset + size;
  assembling_ = true;
  return true;
}

bool FrameAssembler::Append(const uint8_t* data, size_t size) {
  // position_ never exceeds the buffer size, so this subtraction cannot wrap.
  if (!assembling_ || size > buffer_.size() - position_) {
    assembling_ = false;
    position_ = 0;
    return false;
  }
  memcpy(buffer_.data() + position_, data, size);
  position_ += size;
  return true;
}

void FrameAssembler::WriteStartCode() {
  static constexpr uint8_t kStartCode[kStartCodeBytes] = {0, 0, 0, 1};
  memcpy(buffer_.data(), kStartCode, kStartCodeBytes);
}

FrameAssembler::Result FrameAssembler::PushH264(const uint8_t* payload, size_t size) {
  if (!ok() || size < 1) {
    return Result::kDropped;
  }
  const uint8_t nal_type = payload[0] & 0x1F;
  if (nal_type >= 1 && nal_type <= 23) {
    // Single NAL unit packet.
    if (!Begin(kStartCodeBytes, payload, size)) {
      return Result::kDropped;
    }
    // Written anew for each frame, since the caller turns these four bytes into a length.
    WriteStartCode();
    assembling_ = false;
    return Result::kFrame;
  }
  if (nal_type != kFuA) {
    return Result::kEndLoop;  // STAP, MTAP, FU-B and reserved types.
  }
  if (size < 2) {
    return Result::kDropped;
  }
  //  FU indicator      FU header
  // +-+-+-+-+-+-+-+-+ +-+-+-+-+-+-+-+-+
  // |F|NRI|  Type   | |S|E|R|  Type   |
  // +-+-+-+-+-+-+-+-+ +-+-+-+-+-+-+-+-+
  const uint8_t fu_header = payload[1];
  const uint8_t* fragment = payload + 2;
  const size_t fragment_size = size - 2;
  switch (fu_header & (kFuStart | kFuEnd)) {
    case kFuStart: {
      // The NAL header is rebuilt from the indicator's NRI and the FU header's type: 0x7C and 0x85
      // give 0x60 | 0x05 = 0x65.
      const uint8_t nal_header = (payload[0] & 0x60) | (fu_header & 0x1F);
      if (!Begin(kStartCodeBytes, &nal_header, 1) || !Append(fragment, fragment_size)) {
        return Result::kDropped;
      }
      return Result::kPending;
    }
    case 0:
      return Append(fragment, fragment_size) ? Result::kPending : Result::kDropped;
    case kFuEnd:
      if (!Append(fragment, fragment_size)) {
        return Result::kDropped;
      }
      WriteStartCode();
      assembling_ = false;
      return Result::kFrame;
    default:
      return Result::kEndLoop;  // Start and end in one fragment is not FU-A.
  }
}

FrameAssembler::Result FrameAssembler::PushAv1(const uint8_t* payload, size_t size) {
  if (!ok() || size < 2) {
    return Result::kDropped;
  }
  // Aggregation header |Z|Y|W W|N|-|-|-|, then the first element's LEB128 size.
  const uint8_t aggregation = payload[0];
  uint64_t element_size = 0;
  size_t leb_bytes = 0;
  while (true) {
    if (1 + leb_bytes >= size) {
      return Result::kDropped;  // The size runs past the packet.
    }
    const uint8_t byte = payload[1 + leb_bytes];
    // Seven bits per byte, lowest first: 0xAC 0x02 gives 44 + (2 << 7) = 300.
    element_size |= static_cast<uint64_t>(byte & 0x7F) << (7 * leb_bytes);
    ++leb_bytes;
    if ((byte & 0x80) == 0) {
      break;
    }
    if (leb_bytes == kMaxLeb128Bytes) {
      break;
    }
  }
  // The tenth byte is shifted by 63, so only its lowest bit fits.
  if (leb_bytes == kMaxLeb128Bytes && payload[kMaxLeb128Bytes] > 1) {
    return Result::kEndLoop;  // Does not fit in 64 bits.
  }
  const size_t start = 1 + leb_bytes;
  // start is at most size here, so the subtraction cannot wrap; comparing before the cast keeps a
  // large 64-bit value from being cut.
  if (element_size > size - start) {
    return Result::kDropped;
  }
  const uint8_t* element = payload + start;
  const auto length = static_cast<size_t>(element_size);
  const bool continues = aggregation & kAv1Z;
  const bool continued = aggregation & kAv1Y;
  // Z and Y both clear mean a whole unit, Y alone its start, both set its middle, Z alone its end.
  if (!continues) {
    if (!Begin(0, element, length)) {
      return Result::kDropped;
    }
    if (continued) {
      return Result::kPending;
    }
    assembling_ = false;
    return Result::kFrame;
  }
  if (!Append(element, length)) {
    return Result::kDropped;
  }
  if (continued) {
    return Result::kPending;
  }
  assembling_ = false;
  return Result::kFrame;
}
