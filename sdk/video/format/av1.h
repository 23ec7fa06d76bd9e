// Reads the header and size field of an AV1 sequence header OBU (AV1
// Bitstream & Decoding Process Specification, sections 5.3 and 5.5) to report
// how many bytes the OBU spans, and walks the sequence header far enough to
// report the largest frame size.
//
// A pure function of its arguments apart from one standard-output line for a
// buffer that does not start with a sequence header; any thread.

#ifndef SDK_VIDEO_FORMAT_AV1_H_
#define SDK_VIDEO_FORMAT_AV1_H_

#include <cstdint>

namespace video::format::av1 {

// `data` holds `size` bytes starting with the OBU header. Each output may be
// null and is written only when the buffer starts with a sequence header
// (otherwise a line "Error: Not a Sequence Header OBU (Type: N)" is printed):
//   length: the OBU's bytes, header and size field included; the whole buffer
//           for an OBU without a size field. Left untouched when the size
//           field claims more bytes than `size`, so a caller that copies
//           `length` bytes never reads past the buffer.
//   width, height: max_frame_width_minus_1 + 1 and max_frame_height_minus_1 + 1.
// A buffer that ends early reads as if padded with zero bits. The walk assumes
// timing_info_present_flag and initial_display_delay_present_flag are 0.
void ParseSequenceHeader(const uint8_t* data,
                         int32_t size,
                         int32_t* length,
                         int32_t* width,
                         int32_t* height);

}  // namespace video::format::av1

#endif  // SDK_VIDEO_FORMAT_AV1_H_
