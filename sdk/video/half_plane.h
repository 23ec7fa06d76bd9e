// HalfPlane: a picture plane at half its width and height, each sample the
// rounded mean of a 2x2 block. A presenter that shows a picture at half its
// size or less samples this in place of the full plane: at exactly half size
// it draws what filtering the full plane would, at a quarter of the texels
// to upload and with one texel per screen pixel to read.

#ifndef SDK_VIDEO_HALF_PLANE_H_
#define SDK_VIDEO_HALF_PLANE_H_

#include <cstdint>
#include <vector>

class HalfPlane {
 public:
  // Halves `width` x `height` samples of one byte each, rows `stride` bytes
  // apart, into the owned plane, which grows only when a larger picture needs
  // it. Width and height are even. Returns the plane; stride() gives its row
  // length.
  const uint8_t* Halve(const uint8_t* plane, int stride, int width, int height);
  int stride() const { return stride_; }

 private:
  std::vector<uint8_t> plane_;
  int stride_ = 0;
};

// out[i] = (top[2i] + top[2i+1] + bottom[2i] + bottom[2i+1] + 2) / 4 for
// i < count.
void HalveRow(const uint8_t* top, const uint8_t* bottom, uint8_t* out, int count);

#endif  // SDK_VIDEO_HALF_PLANE_H_
