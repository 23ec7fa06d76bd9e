// H.264 NAL units from Annex B form (each behind a 00 00 01 or 00 00 00 01
// start code) to the length-prefixed form the decoder takes (each behind its
// length as a 4-byte big-endian number), rewritten in place.
//
// Pure functions of their arguments; any thread.

#ifndef SDK_VIDEO_FORMAT_AVC_H_
#define SDK_VIDEO_FORMAT_AVC_H_

#include <cstdint>

namespace video::format::avc {

// The length of the first NAL unit of `data`, its own start code included:
// the offset of the next start code that opens a slice, SEI, SPS, PPS or
// filler unit, or `length` when there is none (and for a length below 4).
// Reads nothing outside [data, data + length).
int32_t find_next_code(const uint8_t* data, int32_t length);

// Replaces the 4-byte start code of every NAL unit with the length of the
// rest of the unit. Every unit must begin with 00 00 00 01, as the receive
// loop writes them; the conversion stops, leaving the remaining bytes as they
// are, at a unit too short to hold a 4-byte prefix.
void ConvertToAvccFormatBuffer(uint8_t* data, int32_t length);

}  // namespace video::format::avc

#endif  // SDK_VIDEO_FORMAT_AVC_H_
