// Reads the colour signalling of an H.264 sequence parameter set (its VUI
// video_signal_type), for decoders that do not report it themselves.

#ifndef SDK_VIDEO_CODEC_H264_SIGNAL_TYPE_H_
#define SDK_VIDEO_CODEC_H264_SIGNAL_TYPE_H_

#include <cstddef>
#include <cstdint>

struct H264SignalType {
  bool full_range = false;
  int matrix_coefficients = 2;  // ITU-T H.273 code; 2 is "unspecified".
};

// `sps` is one SPS NAL unit starting with its header byte (no start code,
// no length prefix). Returns false when it is not an SPS or ends before the
// fields are read; an SPS without VUI or signal type gives the defaults.
bool ReadH264SignalType(const uint8_t* sps, size_t size, H264SignalType* out);

#endif  // SDK_VIDEO_CODEC_H264_SIGNAL_TYPE_H_
