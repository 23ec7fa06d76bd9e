// Nv12Chroma: the Cb and Cr planes of a planar 4:2:0 picture interleaved
// into NV12's Cb/Cr pairs, for a presenter whose chroma texture takes pairs.
// It interleaves a band of rows at a time, just before uploading it, so that
// no copy of the whole plane is held beside the decoder's.

#ifndef SDK_VIDEO_NV12_CHROMA_H_
#define SDK_VIDEO_NV12_CHROMA_H_

#include <cstdint>
#include <vector>

class Nv12Chroma {
 public:
  // Interleaves `chroma_width` × `chroma_height` samples of each of the Cb
  // and Cr planes into the owned band, which grows only when a larger band
  // needs it. Returns the band; stride() gives its row length.
  const uint8_t* Interleave(const uint8_t* u,
                            int u_stride,
                            const uint8_t* v,
                            int v_stride,
                            int chroma_width,
                            int chroma_height);
  int stride() const { return stride_; }

 private:
  std::vector<uint8_t> plane_;
  int stride_ = 0;
};

// Interleaves one row: uv[2i] = u[i], uv[2i+1] = v[i] for i < count.
void InterleaveChromaRow(const uint8_t* u, const uint8_t* v, uint8_t* uv, int count);

#endif  // SDK_VIDEO_NV12_CHROMA_H_
