#include "video/format/av1.h"

#include "log.h"

namespace video::format::av1 {
namespace {

constexpr uint32_t kSequenceHeaderObu = 1;
constexpr int kMaxLeb128Bytes = 8;

// Most significant bit first. A read at or past the end yields 0 and does not
// move the position.
class BitReader {
 public:
  BitReader(const uint8_t* data, int32_t size)
      : data_(data), bit_count_(data != nullptr && size > 0 ? int64_t{size} * 8 : 0) {}

  uint32_t ReadBits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      value = (value << 1) | ReadBit();
    }
    return value;
  }

  void SkipBytes(int count) {
    for (int i = 0; i < count; ++i) {
      ReadBits(8);
    }
  }

 private:
  uint32_t ReadBit() {
    if (position_ >= bit_count_) {
      return 0;
    }
    const uint32_t bit = (data_[position_ >> 3] >> (7 - (position_ & 7))) & 1;
    ++position_;
    return bit;
  }

  const uint8_t* data_;
  int64_t bit_count_;
  int64_t position_ = 0;
};

struct Leb128 {
  uint64_t value = 0;
  int bytes = 0;  // 0 when the buffer ends before the number does.
};

// obu_size (section 4.10.5): at most eight bytes, 7 bits each, low group first.
Leb128 ReadLeb128(const uint8_t* data, int32_t size, int32_t offset) {
  Leb128 number;
  for (int i = 0; i < kMaxLeb128Bytes; ++i) {
    if (offset + i >= size) {
      return {};  // The buffer ends inside the number.
    }
    const uint8_t byte = data[offset + i];
    number.value |= uint64_t{byte & 0x7Fu} << (7 * i);
    number.bytes = i + 1;
    if ((byte & 0x80) == 0) {
      break;
    }
  }
  return number;
}

// seq_profile up to the operating points of sequence_header_obu (section 5.5.1).
void SkipToFrameSize(BitReader& reader) {
  reader.ReadBits(3);  // seq_profile
  reader.ReadBits(1);  // still_picture
  const uint32_t reduced_still_picture_header = reader.ReadBits(1);
  if (reduced_still_picture_header != 0) {
    reader.ReadBits(5);  // seq_level_idx[0]
    return;
  }
  reader.ReadBits(1);  // timing_info_present_flag, taken as 0
  reader.ReadBits(1);  // initial_display_delay_present_flag, taken as 0
  const uint32_t operating_points_cnt_minus_1 = reader.ReadBits(5);
  for (uint32_t i = 0; i <= operating_points_cnt_minus_1; ++i) {
    reader.ReadBits(12);  // operating_point_idc
    const uint32_t seq_level_idx = reader.ReadBits(5);
    if (seq_level_idx > 7) {
      reader.ReadBits(1);  // seq_tier
    }
  }
}

}  // namespace

void ParseSequenceHeader(const uint8_t* data,
                         int32_t size,
                         int32_t* length,
                         int32_t* width,
                         int32_t* height) {
  BitReader reader(data, size);
  // obu_header (section 5.3.2): forbidden bit, obu_type (4), extension flag,
  // has_size_field, reserved bit.
  const uint32_t header = reader.ReadBits(8);
  const uint32_t obu_type = (header >> 3) & 0x0F;
  const bool has_extension = (header & 0x04) != 0;
  const bool has_size_field = (header & 0x02) != 0;
  if (obu_type != kSequenceHeaderObu) {
    talvor::Log("Error: Not a Sequence Header OBU (Type: %d)", static_cast<int>(obu_type));
    return;
  }
  int32_t header_bytes = 1;
  if (has_extension) {
    reader.ReadBits(8);
    header_bytes = 2;
  }

  // Without a size field the OBU runs to the end of the buffer it came in.
  uint64_t obu_length = size > 0 ? static_cast<uint64_t>(size) : 0;
  if (has_size_field) {
    const Leb128 obu_size = ReadLeb128(data, size, header_bytes);
    reader.SkipBytes(obu_size.bytes);
    obu_length = static_cast<uint64_t>(header_bytes) + obu_size.bytes + obu_size.value;
  }
  if (length != nullptr && size > 0 && obu_length <= static_cast<uint64_t>(size)) {
    *length = static_cast<int32_t>(obu_length);
  }

  SkipToFrameSize(reader);
  const uint32_t frame_width_bits_minus_1 = reader.ReadBits(4);
  const uint32_t frame_height_bits_minus_1 = reader.ReadBits(4);
  const uint32_t max_frame_width_minus_1 = reader.ReadBits(frame_width_bits_minus_1 + 1);
  const uint32_t max_frame_height_minus_1 = reader.ReadBits(frame_height_bits_minus_1 + 1);
  if (width != nullptr) {
    *width = static_cast<int32_t>(max_frame_width_minus_1 + 1);
  }
  if (height != nullptr) {
    *height = static_cast<int32_t>(max_frame_height_minus_1 + 1);
  }
}

}  // namespace video::format::av1
