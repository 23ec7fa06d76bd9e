// HalfSizeRgb: a 4:2:0 picture (chroma interleaved or planar) as BGRA at
// half its width and height. Each pixel takes the rounded mean of its 2x2
// block of luma and the one chroma pair that covers the block, converted as
// rgb = matrix * (yuv - offset).
// A presenter showing a picture at half its size or less draws from this in
// place of the planes (a software rasteriser only at exactly half): at
// exactly half size it is the picture filtering the planes would draw, made
// in one pass over them, and the drawing is a plain copy of one texel per
// screen pixel.

#ifndef SDK_VIDEO_HALF_SIZE_RGB_H_
#define SDK_VIDEO_HALF_SIZE_RGB_H_

#include <cstdint>
#include <vector>

#include "video/picture_planes.h"

class HalfSizeRgb {
 public:
  // Converts rows `first_row` to `first_row + rows - 1` of the half-size
  // picture (from the picture's row 2 * first_row on; `width` and the
  // picture's height even) into the owned band, which grows only when a
  // longer band needs it: a presenter converts and uploads a picture band
  // by band, so that only one band is held, never the whole picture.
  // `picture`'s planes start at its first rows. `offset` (Y, Cb, Cr) and
  // `matrix` (column-major, columns Y, Cb, Cr, rows R, G, B) work on samples
  // normalised to 0..1. Returns the band, four bytes (B, G, R, 255) per
  // pixel; stride() gives its row length in bytes.
  const uint8_t* Convert(const PicturePlanes& picture,
                         int width,
                         int first_row,
                         int rows,
                         const float offset[3],
                         const float matrix[9]);
  int stride() const { return stride_; }

 private:
  std::vector<uint8_t> band_;
  int stride_ = 0;
};

#endif  // SDK_VIDEO_HALF_SIZE_RGB_H_
