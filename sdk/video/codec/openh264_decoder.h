// OpenH264Decoder: H.264 through Cisco's libopenh264, with the same contract
// as FFmpegDecoder: opened from the parameter's SPS and PPS, fed NAL units
// with 4-byte length prefixes, no reordering delay, planar 4:2:0 pictures
// handed on in the decoder's own planes.
//
// libopenh264 does not report the stream's colour signalling, so it is read
// from the SPS at Open.

#ifndef SDK_VIDEO_CODEC_OPENH264_DECODER_H_
#define SDK_VIDEO_CODEC_OPENH264_DECODER_H_

#include <cstdint>
#include <vector>

#include "video/codec/decoder_impl.h"

class ISVCDecoder;

class OpenH264Decoder : public DecoderImpl {
 public:
  OpenH264Decoder();
  ~OpenH264Decoder() override;

  bool Open(DecoderCallback* callback, talvor::VideoParameter parameter) override;
  void Decompression(void* data, int size) override;
  void Close() override;

 private:
  // Decodes Annex B bytes; true when a picture came out.
  bool Decode(const uint8_t* data,
              int size,
              uint8_t* planes[3],
              int* width,
              int* height,
              int strides[2]);

  ISVCDecoder* decoder_ = nullptr;
  std::vector<uint8_t> annex_b_;  // The frame with start codes, reused.
  bool full_range_ = false;
  int matrix_coefficients_ = 2;
};

#endif  // SDK_VIDEO_CODEC_OPENH264_DECODER_H_
