#include "frame_assembler.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint8_t kNalNonIdrSlice = 1;
constexpr uint8_t kNalIdrSlice = 5;
constexpr uint8_t kNalSps = 7;
constexpr uint8_t kNalPps = 8;
constexpr uint8_t kStapA = 24;
constexpr uint8_t kFuA = 28;
constexpr uint8_t kFuStart = 0x80;
constexpr uint8_t kFuEnd = 0x40;
constexpr size_t kLengthBytes = 4;

constexpr uint8_t kAv1Z = 0x80;  // First element continues the previous packet's OBU.
constexpr uint8_t kAv1Y = 0x40;  // Last element continues in the next packet.
constexpr size_t kMaxLeb128Bytes = 10;
constexpr uint8_t kObuSequenceHeader = 1;
constexpr uint8_t kObuExtensionFlag = 0x04;
constexpr uint8_t kObuHasSizeField = 0x02;

// Room in front of a unit for the SPS and PPS that lead a key frame.
constexpr size_t kReserve = 2 * (kLengthBytes + FrameAssembler::kMaxParameterSetBytes);
constexpr size_t kBufferBytes = kReserve + FrameAssembler::kCapacity;
// The buffer starts at what small units need and grows, doubling, as far as
// kBufferBytes: a connection holds only the room its largest unit took.
constexpr size_t kInitialBufferBytes = kReserve + 64 * 1024;

// Packets this far behind the next expected one are late arrivals; further
// back, the sender has started over and counting resumes from there.
constexpr int kReorderWindow = 512;

uint32_t ReadLength(const uint8_t* data) {
  return (static_cast<uint32_t>(data[0]) << 24) | (static_cast<uint32_t>(data[1]) << 16) |
         (static_cast<uint32_t>(data[2]) << 8) | data[3];
}

size_t Leb128Size(uint64_t value) {
  size_t bytes = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++bytes;
  }
  return bytes;
}

enum class LebRead { kOk, kShort, kTooLong };

// AV1 leb128(): at most 8 bytes count; a tenth byte above 1 cannot fit.
LebRead ReadLeb128(const uint8_t* data, size_t size, uint64_t* value, size_t* bytes) {
  *value = 0;
  *bytes = 0;
  while (true) {
    if (*bytes >= size) {
      return LebRead::kShort;
    }
    const uint8_t byte = data[*bytes];
    *value |= static_cast<uint64_t>(byte & 0x7F) << (7 * *bytes);
    ++*bytes;
    if ((byte & 0x80) == 0) {
      break;
    }
    if (*bytes == kMaxLeb128Bytes) {
      break;
    }
  }
  if (*bytes == kMaxLeb128Bytes && data[kMaxLeb128Bytes - 1] > 1) {
    return LebRead::kTooLong;
  }
  return LebRead::kOk;
}

}  // namespace

FrameAssembler::FrameAssembler() {
  try {
    buffer_.resize(kInitialBufferBytes);
  } catch (const std::bad_alloc&) {
    buffer_.clear();
  }
}

void FrameAssembler::SetSessionParameterSets(const uint8_t* sps,
                                             size_t sps_size,
                                             const uint8_t* pps,
                                             size_t pps_size) {
  sps_.clear();
  pps_.clear();
  if (sps != nullptr && sps_size > 0 && sps_size <= kMaxParameterSetBytes) {
    sps_.assign(sps, sps + sps_size);
  }
  if (pps != nullptr && pps_size > 0 && pps_size <= kMaxParameterSetBytes) {
    pps_.assign(pps, pps + pps_size);
  }
}

FrameAssembler::Result FrameAssembler::PushH264(const RtpPacketInfo& info,
                                                const uint8_t* payload,
                                                size_t size,
                                                AccessUnitSink* sink) {
  return Push(Codec::kH264, info, payload, size, sink);
}

FrameAssembler::Result FrameAssembler::PushAv1(const RtpPacketInfo& info,
                                               const uint8_t* payload,
                                               size_t size,
                                               AccessUnitSink* sink) {
  return Push(Codec::kAv1, info, payload, size, sink);
}

FrameAssembler::Result FrameAssembler::Push(Codec codec,
                                            const RtpPacketInfo& info,
                                            const uint8_t* payload,
                                            size_t size,
                                            AccessUnitSink* sink) {
  if (!ok() || !BeginPacket(codec, info, sink)) {
    return Result::kOk;
  }
  const Result result =
      codec == Codec::kH264 ? DepacketizeH264(payload, size) : DepacketizeAv1(payload, size);
  if (result == Result::kEndLoop) {
    return Result::kEndLoop;
  }
  EndPacket(info, sink);
  return Result::kOk;
}

bool FrameAssembler::BeginPacket(Codec codec, const RtpPacketInfo& info, AccessUnitSink* sink) {
  bool lost = false;
  if (have_sequence_) {
    const auto step = static_cast<int16_t>(info.sequence_number - expected_sequence_);
    if (step < 0 && step > -kReorderWindow) {
      return false;  // Late: its unit has been handed on or dropped.
    }
    // Lost packets: whatever they carried, later pictures may refer to it.
    lost = step != 0;
    waiting_for_key_ = waiting_for_key_ || lost;
  }
  have_sequence_ = true;
  expected_sequence_ = static_cast<uint16_t>(info.sequence_number + 1);
  if (lost) {
    Damage();  // The unit in progress may have lost its last packets.
  }
  if (in_unit_ && (info.timestamp != timestamp_ || codec != codec_)) {
    FinishUnit(sink);  // A new timestamp ends a unit whose marker was lost.
  }
  if (!in_unit_) {
    in_unit_ = true;
    damaged_ = lost;  // And this one its first.
    codec_ = codec;
    timestamp_ = info.timestamp;
    position_ = kReserve;
    fragment_open_ = false;
    has_slice_ = false;
    has_idr_ = false;
    has_sequence_header_ = false;
    first_slice_type_ = 0;
    first_obu_type_ = 0;
    first_obu_ = true;
  }
  return true;
}

void FrameAssembler::EndPacket(const RtpPacketInfo& info, AccessUnitSink* sink) {
  if (info.marker) {
    FinishUnit(sink);
  }
}

void FrameAssembler::Damage() {
  if (in_unit_) {
    damaged_ = true;
  }
}

void FrameAssembler::FinishUnit(AccessUnitSink* sink) {
  if (!in_unit_) {
    return;
  }
  in_unit_ = false;
  if (fragment_open_) {
    damaged_ = true;  // Its last fragment never came.
    fragment_open_ = false;
  }
  if (damaged_) {
    waiting_for_key_ = true;
    return;
  }
  AccessUnit unit;
  unit.timestamp = timestamp_;
  if (codec_ == Codec::kH264) {
    if (!CompleteH264(&unit)) {
      return;
    }
  } else {
    if (position_ == kReserve) {
      return;
    }
    unit.data = buffer_.data() + kReserve;
    unit.size = position_ - kReserve;
    unit.key_frame = has_sequence_header_;
    unit.obu_type = first_obu_type_;
  }
  if (waiting_for_key_ && !unit.key_frame) {
    return;
  }
  waiting_for_key_ = false;
  if (sink != nullptr) {
    sink->OnAccessUnit(unit);
  }
}

// H.264 -------------------------------------------------------------------

FrameAssembler::Result FrameAssembler::DepacketizeH264(const uint8_t* payload, size_t size) {
  if (size < 1) {
    Damage();
    return Result::kOk;
  }
  const uint8_t nal_type = payload[0] & 0x1F;
  if (nal_type >= 1 && nal_type <= 23) {
    AppendNal(payload, size);  // RFC 6184 §5.6.
    return Result::kOk;
  }
  if (nal_type == kStapA) {
    return DepacketizeStapA(payload, size);
  }
  if (nal_type != kFuA) {
    return Result::kEndLoop;  // STAP-B, MTAP, FU-B and reserved types.
  }
  if (size < 2) {
    Damage();
    return Result::kOk;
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
      if (fragment_open_) {
        Damage();  // The unit before never ended.
      }
      const uint8_t nal_header = (payload[0] & 0x60) | (fu_header & 0x1F);
      NoteNal(nal_header);
      fragment_start_ = position_;
      static constexpr uint8_t kPlaceholder[kLengthBytes] = {};
      AppendBytes(kPlaceholder, kLengthBytes);
      AppendBytes(&nal_header, 1);
      AppendBytes(fragment, fragment_size);
      fragment_open_ = !damaged_;
      return Result::kOk;
    }
    case 0:
      if (!fragment_open_) {
        Damage();  // A fragment without its start.
        return Result::kOk;
      }
      AppendBytes(fragment, fragment_size);
      fragment_open_ = !damaged_;
      return Result::kOk;
    case kFuEnd:
      if (!fragment_open_) {
        Damage();
        return Result::kOk;
      }
      AppendBytes(fragment, fragment_size);
      if (!damaged_) {
        WriteLength(fragment_start_, position_ - fragment_start_ - kLengthBytes);
      }
      fragment_open_ = false;
      return Result::kOk;
    default:
      return Result::kEndLoop;  // Start and end in one fragment is not FU-A.
  }
}

FrameAssembler::Result FrameAssembler::DepacketizeStapA(const uint8_t* payload, size_t size) {
  // RFC 6184 §5.7.1: STAP-A NAL header, then units of a 16-bit size and a
  // NAL unit, to the end of the payload. A unit that runs past the packet,
  // an empty one, a cut-off size or a nested aggregation is a broken sender.
  size_t at = 1;
  if (size - at < 2) {
    return Result::kEndLoop;
  }
  while (at < size) {
    if (size - at < 2) {
      return Result::kEndLoop;
    }
    const size_t length = (static_cast<size_t>(payload[at]) << 8) | payload[at + 1];
    at += 2;
    if (length == 0 || length > size - at) {
      return Result::kEndLoop;
    }
    const uint8_t nal_type = payload[at] & 0x1F;
    if (nal_type == 0 || nal_type >= kStapA) {
      return Result::kEndLoop;
    }
    AppendNal(payload + at, length);
    at += length;
  }
  return Result::kOk;
}

void FrameAssembler::AppendNal(const uint8_t* nal, size_t size) {
  if (fragment_open_) {
    Damage();  // An FU-A unit that never ended.
    fragment_open_ = false;
  }
  NoteNal(nal[0]);
  const size_t at = position_;
  static constexpr uint8_t kPlaceholder[kLengthBytes] = {};
  AppendBytes(kPlaceholder, kLengthBytes);
  AppendBytes(nal, size);
  if (!damaged_) {
    WriteLength(at, size);
  }
}

void FrameAssembler::AppendBytes(const uint8_t* data, size_t size) {
  if (damaged_ || !in_unit_) {
    return;
  }
  if (!MakeRoom(size)) {
    return;
  }
  memcpy(buffer_.data() + position_, data, size);
  position_ += size;
}

bool FrameAssembler::MakeRoom(size_t size) {
  if (size > kBufferBytes - position_) {
    Damage();  // The unit would outgrow the buffer.
    return false;
  }
  const size_t end = position_ + size;
  if (end <= buffer_.size()) {
    return true;
  }
  try {
    buffer_.resize(std::min(kBufferBytes, std::max(end, 2 * buffer_.size())));
  } catch (const std::bad_alloc&) {
    Damage();
    return false;
  }
  return true;
}

void FrameAssembler::WriteLength(size_t at, size_t length) {
  uint8_t* out = buffer_.data() + at;
  out[0] = static_cast<uint8_t>(length >> 24);
  out[1] = static_cast<uint8_t>(length >> 16);
  out[2] = static_cast<uint8_t>(length >> 8);
  out[3] = static_cast<uint8_t>(length);
}

void FrameAssembler::NoteNal(uint8_t header) {
  const uint8_t type = header & 0x1F;
  if (type != kNalNonIdrSlice && type != kNalIdrSlice) {
    return;
  }
  if (!has_slice_) {
    first_slice_type_ = type;
  }
  has_slice_ = true;
  has_idr_ = has_idr_ || type == kNalIdrSlice;
}

bool FrameAssembler::CompleteH264(AccessUnit* unit) {
  // Keep the parameter sets and close the gaps they leave; the rest moves
  // only towards the front.
  uint8_t* base = buffer_.data();
  size_t read = kReserve;
  size_t write = kReserve;
  while (position_ - read >= kLengthBytes) {
    const size_t length = ReadLength(base + read);
    const size_t unit_bytes = kLengthBytes + length;
    const uint8_t* nal = base + read + kLengthBytes;
    const uint8_t type = nal[0] & 0x1F;
    if (type == kNalSps || type == kNalPps) {
      if (length <= kMaxParameterSetBytes) {
        (type == kNalSps ? sps_ : pps_).assign(nal, nal + length);
      }
    } else {
      if (write != read) {
        memmove(base + write, base + read, unit_bytes);
      }
      write += unit_bytes;
    }
    read += unit_bytes;
  }
  if (!has_slice_) {
    return false;  // Parameter sets or SEI alone: nothing to show.
  }
  size_t start = kReserve;
  if (has_idr_) {
    if (sps_.empty() || pps_.empty()) {
      return false;  // No decoder can open for it yet.
    }
    start -= 2 * kLengthBytes + sps_.size() + pps_.size();
    size_t at = start;
    for (const std::vector<uint8_t>* set : {&sps_, &pps_}) {
      WriteLength(at, set->size());
      memcpy(base + at + kLengthBytes, set->data(), set->size());
      at += kLengthBytes + set->size();
    }
  }
  unit->data = base + start;
  unit->size = write - start;
  unit->key_frame = has_idr_;
  unit->nal_type = first_slice_type_;
  return true;
}

// AV1 ---------------------------------------------------------------------

FrameAssembler::Result FrameAssembler::DepacketizeAv1(const uint8_t* payload, size_t size) {
  if (size < 1) {
    Damage();
    return Result::kOk;
  }
  // Aggregation header |Z|Y|W W|N|-|-|-|.
  const uint8_t aggregation = payload[0];
  const bool continues = aggregation & kAv1Z;
  const bool continued = aggregation & kAv1Y;
  const int count = (aggregation >> 4) & 0x03;  // 0: every element has a length.
  if (continues && !fragment_open_) {
    Damage();  // The start of the OBU was lost.
  }
  size_t at = 1;
  int index = 0;
  while (at < size) {
    size_t length = size - at;  // The last of W elements has no length field.
    if (count == 0 || index < count - 1) {
      uint64_t value = 0;
      size_t bytes = 0;
      switch (ReadLeb128(payload + at, size - at, &value, &bytes)) {
        case LebRead::kOk:
          break;
        case LebRead::kShort:
          Damage();
          return Result::kOk;
        case LebRead::kTooLong:
          return Result::kEndLoop;
      }
      at += bytes;
      if (value > size - at) {
        Damage();  // The element runs past the packet.
        return Result::kOk;
      }
      length = static_cast<size_t>(value);
    }
    const uint8_t* element = payload + at;
    if (index == 0 && continues) {
      AppendBytes(element, length);
    } else {
      if (fragment_open_) {
        Damage();  // The OBU before never ended.
      }
      BeginObu(element, length);
    }
    at += length;
    ++index;
    const bool last = at >= size || (count != 0 && index == count);
    if (fragment_open_ && !(last && continued)) {
      CloseObu();
    }
    if (last) {
      break;
    }
  }
  if (at < size) {
    Damage();  // More bytes than the W elements account for.
  }
  return Result::kOk;
}

void FrameAssembler::BeginObu(const uint8_t* data, size_t size) {
  fragment_start_ = position_;
  AppendBytes(data, size);
  fragment_open_ = !damaged_;
}

void FrameAssembler::CloseObu() {
  fragment_open_ = false;
  if (damaged_) {
    return;
  }
  uint8_t* base = buffer_.data();
  const size_t obu = fragment_start_;
  const size_t bytes = position_ - obu;
  if (bytes == 0) {
    return;  // An empty element carries nothing.
  }
  const uint8_t header = base[obu];
  const size_t header_bytes = (header & kObuExtensionFlag) ? 2 : 1;
  if (bytes < header_bytes) {
    Damage();
    return;
  }
  if ((header & kObuHasSizeField) == 0) {
    // The payload format lets a sender leave out obu_size; the decoder,
    // given several OBUs at once, needs it.
    const size_t payload = bytes - header_bytes;
    const size_t leb = Leb128Size(payload);
    if (!MakeRoom(leb)) {
      return;
    }
    base = buffer_.data();  // The buffer may have moved.
    uint8_t* body = base + obu + header_bytes;
    memmove(body + leb, body, payload);
    size_t value = payload;
    for (size_t i = 0; i < leb; ++i) {
      body[i] = static_cast<uint8_t>((value & 0x7F) | (i + 1 < leb ? 0x80 : 0));
      value >>= 7;
    }
    base[obu] = header | kObuHasSizeField;
    position_ += leb;
  }
  const uint8_t type = (header >> 3) & 0x0F;
  if (first_obu_) {
    first_obu_type_ = type;
    first_obu_ = false;
  }
  has_sequence_header_ = has_sequence_header_ || type == kObuSequenceHeader;
}
