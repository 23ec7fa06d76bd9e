// Nv12Chroma: the interleaved Cb/Cr plane that turns a planar 4:2:0 picture
// into NV12 (the luma plane is used where the decoder left it).

#ifndef SDK_VIDEO_CODEC_NV12_CHROMA_H_
#define SDK_VIDEO_CODEC_NV12_CHROMA_H_

#include <cstdint>
#include <vector>

class Nv12Chroma {
 public:
  // Interleaves `chroma_width` × `chroma_height` samples of each of the Cb
  // and Cr planes into the owned plane, which grows only when a larger
  // picture needs it. Returns the plane; stride() gives its row length.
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

#endif  // SDK_VIDEO_CODEC_NV12_CHROMA_H_
