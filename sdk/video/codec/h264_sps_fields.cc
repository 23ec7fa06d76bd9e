/*
 * Parses an H.264 SPS far enough to learn the picture's size in macroblocks, its sample range and
 * its matrix code. ReadH264SpsFields strips the escape bytes, then reads strictly in bitstream
 * order: a field's position depends on the lengths of those before it, so unwanted fields are read
 * and dropped. Read errors collect in the reader's sticky failed flag, which decides the result at
 * the end.
 */
#include "video/codec/h264_sps_fields.h"

#include <vector>

namespace {

constexpr uint8_t kNalTypeSps = 7;

// MSB-first reader over the SPS payload; reading past the end sets failed().
class BitReader {
 public:
  // Keeps a reference, so the vector must outlive the reader.
  explicit BitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  uint32_t Bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      // Once past the end, the position stops moving, so later reads also give 0 and callers can
      // parse on and check failed() afterwards.
      if (position_ >= bytes_.size() * 8) {
        failed_ = true;
        return 0;
      }
      const uint8_t byte = bytes_[position_ / 8];
      value = (value << 1) | ((byte >> (7 - position_ % 8)) & 1);
      ++position_;
    }
    return value;
  }

  bool Flag() { return Bits(1) != 0; }

  // ue(v), H.264 §9.1.
  uint32_t Unsigned() {
    int leading_zeros = 0;
    while (!failed_ && Bits(1) == 0) {
      // The cap keeps the shift by leading_zeros below within 32 bits.
      if (++leading_zeros > 31) {
        failed_ = true;
        return 0;
      }
    }
    if (failed_) {
      return 0;
    }
    // For bits 00101, two zeros and the 1 are consumed, then 01 is read: (4 - 1) + 1 = 4.
    return ((1u << leading_zeros) - 1) + Bits(leading_zeros);
  }

  // se(v); only skipped here, so the sign does not matter.
  void SkipSigned() { Unsigned(); }

  bool failed() const { return failed_; }
  void Fail() { failed_ = true; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t position_ = 0;
  bool failed_ = false;
};

// The RBSP of a NAL unit payload: emulation prevention bytes (00 00 03)
// removed, H.264 §7.4.1.
std::vector<uint8_t> Unescape(const uint8_t* data, size_t size) {
  std::vector<uint8_t> rbsp;
  rbsp.reserve(size);
  int zeros = 0;
  for (size_t i = 0; i < size; ++i) {
    // 00 00 03 01 becomes 00 00 01. The count restarts after a dropped 03, so 00 00 03 00 00 03
    // loses both.
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    rbsp.push_back(data[i]);
  }
  return rbsp;
}

// scaling_list(), H.264 §7.3.2.1.1.1: only its length matters.
void SkipScalingList(BitReader& reader, int count) {
  int last = 8;
  int next = 8;
  for (int i = 0; i < count && !reader.failed(); ++i) {
    if (next != 0) {
      // The delta is se(v): map the code number back to its signed value.
      const uint32_t code = reader.Unsigned();
      // Codes 1, 2, 3, 4 give 1, -1, 2, -2. The largest code, 2^32 - 2, halves to a value that
      // still fits an int.
      const int delta = (code & 1) ? static_cast<int>((code + 1) / 2) : -static_cast<int>(code / 2);
      if (delta < -128 || delta > 127) {
        reader.Fail();  // delta_scale lies in -128..127: a broken SPS.
        return;
      }
      // Adding 256 keeps the sum positive before the modulo. With last 8 and delta -8 this is 0:
      // from then on no more deltas are read, though the loop runs on to count.
      next = (last + delta + 256) % 256;
    }
    last = next == 0 ? last : next;
  }
}

// For these profiles the SPS carries chroma format, bit depth and scaling list fields; a wrong
// answer here would misplace the fields after them.
bool HasChromaFormatFields(uint32_t profile_idc) {
  switch (profile_idc) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ReadH264SpsFields(const uint8_t* sps, size_t size, H264SpsFields* out) {
  if (sps == nullptr || size < 4 || (sps[0] & 0x1F) != kNalTypeSps) {
    return false;
  }
  const std::vector<uint8_t> rbsp = Unescape(sps + 1, size - 1);
  BitReader reader(rbsp);
  // seq_parameter_set_data(), H.264 §7.3.2.1.1, up to the VUI.
  const uint32_t profile_idc = reader.Bits(8);
  reader.Bits(16);    // Constraint flags, reserved bits, level_idc.
  reader.Unsigned();  // seq_parameter_set_id
  if (HasChromaFormatFields(profile_idc)) {
    const uint32_t chroma_format_idc = reader.Unsigned();
    if (chroma_format_idc == 3) {
      reader.Flag();  // separate_colour_plane_flag
    }
    reader.Unsigned();    // bit_depth_luma_minus8
    reader.Unsigned();    // bit_depth_chroma_minus8
    reader.Flag();        // qpprime_y_zero_transform_bypass_flag
    if (reader.Flag()) {  // seq_scaling_matrix_present_flag
      const int lists = chroma_format_idc == 3 ? 12 : 8;
      for (int i = 0; i < lists && !reader.failed(); ++i) {
        if (reader.Flag()) {
          SkipScalingList(reader, i < 6 ? 16 : 64);
        }
      }
    }
  }
  reader.Unsigned();  // log2_max_frame_num_minus4
  const uint32_t pic_order_cnt_type = reader.Unsigned();
  if (pic_order_cnt_type == 0) {
    reader.Unsigned();  // log2_max_pic_order_cnt_lsb_minus4
  } else if (pic_order_cnt_type == 1) {
    reader.Flag();        // delta_pic_order_always_zero_flag
    reader.SkipSigned();  // offset_for_non_ref_pic
    reader.SkipSigned();  // offset_for_top_to_bottom_field
    const uint32_t cycle = reader.Unsigned();
    if (cycle > 255) {
      return false;
    }
    for (uint32_t i = 0; i < cycle && !reader.failed(); ++i) {
      reader.SkipSigned();
    }
  }
  reader.Unsigned();  // max_num_ref_frames
  reader.Flag();      // gaps_in_frame_num_value_allowed_flag
  H264SpsFields fields;
  fields.width_in_macroblocks = int64_t{reader.Unsigned()} + 1;  // pic_width_in_mbs_minus1
  const int64_t map_units = int64_t{reader.Unsigned()} + 1;      // pic_height_in_map_units_minus1
  const bool frame_mbs_only = reader.Flag();
  // Without frame_mbs_only a map unit spans two macroblock rows: 34 units give 68 rows, or 1088
  // lines. 64-bit arithmetic keeps the doubling from wrapping.
  fields.height_in_macroblocks = frame_mbs_only ? map_units : 2 * map_units;
  if (!frame_mbs_only) {
    reader.Flag();  // mb_adaptive_frame_field_flag
  }
  reader.Flag();        // direct_8x8_inference_flag
  if (reader.Flag()) {  // frame_cropping_flag
    // The crop offsets are dropped, so the size stays the coded one: a 1080-line picture counts as
    // 1088.
    for (int i = 0; i < 4; ++i) {
      reader.Unsigned();
    }
  }
  if (reader.Flag()) {              // vui_parameters_present_flag; vui_parameters(), §E.1.1.
    if (reader.Flag()) {            // aspect_ratio_info_present_flag
      if (reader.Bits(8) == 255) {  // Extended_SAR
        reader.Bits(32);
      }
    }
    if (reader.Flag()) {  // overscan_info_present_flag
      reader.Flag();
    }
    if (reader.Flag()) {  // video_signal_type_present_flag
      reader.Bits(3);     // video_format
      fields.full_range = reader.Flag();
      if (reader.Flag()) {  // colour_description_present_flag
        reader.Bits(16);    // colour_primaries, transfer_characteristics
        fields.matrix_coefficients = static_cast<int>(reader.Bits(8));
      }
    }
  }
  // The caller's struct is written only on success. The rest of the VUI is left unread, so an SPS
  // cut off after these fields still passes.
  if (reader.failed()) {
    return false;
  }
  *out = fields;
  return true;
}
