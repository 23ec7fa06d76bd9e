// Test clips made on the spot with libavcodec's encoders (libx264,
// libaom-av1), in the form the receive loop hands frames to the decoder:
// H.264 as NAL units with 4-byte length prefixes (parameter sets apart, as
// the session description carries them), AV1 as one OBU per frame without
// size field (as RTP elements carry them), temporal delimiters dropped.

#ifndef TESTS_VIDEO_TEST_CLIP_H_
#define TESTS_VIDEO_TEST_CLIP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "packet.h"

namespace test_clip {

// A planar 4:2:0 (or 4:4:4) picture, tightly packed.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, u, v;
};

enum class Pattern {
  // Four flat quadrants: white, red, green, blue (limited-range BT.601
  // values), for checks of colour and orientation.
  kQuadrants,
  // A textured picture that scrolls and changes, coded like real video.
  kMoving,
};

struct Options {
  int width = 320;
  int height = 240;
  int frames = 10;
  Pattern pattern = Pattern::kMoving;
  int64_t bit_rate = 0;  // 0: constant quality.
  bool full_range = false;
  int colorspace = 2;  // H.273 matrix_coefficients; 2 leaves it unsaid.
  int key_interval = 30;
  bool chroma_444 = false;  // Full-resolution chroma (H.264 High 4:4:4).
};

struct Clip {
  talvor::VideoCodingFormat format = talvor::VideoCodingFormat::None;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> sps, pps;         // H.264.
  std::vector<uint8_t> sequence_header;  // AV1.
  std::vector<std::vector<uint8_t>> frames;
  std::vector<bool> produces_picture;  // Per frame: the frame completes a picture.
  std::vector<Picture> sources;        // One per picture, in order.
  std::vector<uint8_t> annex_b;        // H.264: the whole stream as a .h264 file holds it.

  talvor::VideoParameter parameter() const;
};

Picture MakePicture(const Options& options, int index);

// Returns a clip with no frames when the encoder is missing.
Clip EncodeH264(const Options& options);
Clip EncodeAv1(const Options& options);

// PSNR in dB of two 8-bit planes (inf when equal, capped at 99).
double Psnr(const uint8_t* a, int a_stride, const uint8_t* b, int b_stride, int width, int height);

}  // namespace test_clip

#endif  // TESTS_VIDEO_TEST_CLIP_H_
