// PicturePlanes: where the samples of one 8-bit 4:2:0 picture lie, as a
// decoder left them. Luma rows are `luma_stride` bytes apart. The chroma is
// either interleaved (NV12: `cb` points at the one plane of Cb/Cr pairs and
// `cr` is null) or planar (`cb` and `cr` each at its own plane); either way
// its rows are `chroma_stride` bytes apart. A stride of 0 means rows exactly
// as long as the picture's (luma and interleaved chroma: the width; planar
// chroma: half of it, rounded up). The planes are read, never kept.

#ifndef SDK_VIDEO_PICTURE_PLANES_H_
#define SDK_VIDEO_PICTURE_PLANES_H_

#include <cstdint>

struct PicturePlanes {
  const uint8_t* luma = nullptr;
  int luma_stride = 0;
  const uint8_t* cb = nullptr;
  const uint8_t* cr = nullptr;
  int chroma_stride = 0;

  bool interleaved() const { return cr == nullptr; }
  // The strides of a picture `width` samples wide, 0 taken as packed.
  int luma_row_bytes(int width) const { return luma_stride > 0 ? luma_stride : width; }
  int chroma_row_bytes(int width) const {
    return chroma_stride > 0 ? chroma_stride : interleaved() ? width : (width + 1) / 2;
  }
};

#endif  // SDK_VIDEO_PICTURE_PLANES_H_
