// HalfSizeRgb: an NV12 picture as RGBA at half its width and height. Each
// pixel takes the rounded mean of its 2x2 block of luma and the one chroma
// pair that covers the block, converted as rgb = matrix * (yuv - offset).
// A presenter showing a picture at half its size or less draws from this in
// place of the planes: at exactly half size it is the picture filtering the
// planes would draw, made in one pass over them, and the drawing is a plain
// copy of one texel per screen pixel.

#ifndef SDK_VIDEO_HALF_SIZE_RGB_H_
#define SDK_VIDEO_HALF_SIZE_RGB_H_

#include <cstdint>
#include <vector>

class HalfSizeRgb {
 public:
  // Converts a `width` x `height` picture (both even) into the owned plane,
  // which grows only when a larger picture needs it. `offset` (Y, Cb, Cr)
  // and `matrix` (column-major, columns Y, Cb, Cr, rows R, G, B) work on
  // samples normalised to 0..1. Returns the plane, four bytes (R, G, B, 255)
  // per pixel; stride() gives its row length in bytes.
  const uint8_t* Convert(const uint8_t* y,
                         int y_stride,
                         const uint8_t* uv,
                         int uv_stride,
                         int width,
                         int height,
                         const float offset[3],
                         const float matrix[9]);
  int stride() const { return stride_; }

 private:
  std::vector<uint8_t> plane_;
  int stride_ = 0;
};

#endif  // SDK_VIDEO_HALF_SIZE_RGB_H_
