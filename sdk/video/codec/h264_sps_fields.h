// Reads the fields of an H.264 sequence parameter set that are needed before
// a decoder opens: the picture's size, so that a description asking for a
// picture no decoder should allocate is refused, and its colour signalling
// (the VUI video_signal_type), for decoders that do not report it themselves.

#ifndef SDK_VIDEO_CODEC_H264_SPS_FIELDS_H_
#define SDK_VIDEO_CODEC_H264_SPS_FIELDS_H_

#include <cstddef>
#include <cstdint>

struct H264SpsFields {
  // Decoded frame size in macroblocks before cropping; field-coded map
  // units are counted as the two macroblock rows they cover.
  int64_t width_in_macroblocks = 0;
  int64_t height_in_macroblocks = 0;
  bool full_range = false;
  int matrix_coefficients = 2;  // ITU-T H.273 code; 2 is "unspecified".
};

// `sps` is one SPS NAL unit starting with its header byte (no start code,
// no length prefix). Returns false, leaving `out` alone, when it is not an
// SPS or ends before the fields are read; an SPS without VUI or signal type
// gives the signalling defaults.
bool ReadH264SpsFields(const uint8_t* sps, size_t size, H264SpsFields* out);

#endif  // SDK_VIDEO_CODEC_H264_SPS_FIELDS_H_
