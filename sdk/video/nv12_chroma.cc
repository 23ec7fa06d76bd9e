/*
 * Merges separate Cb and Cr planes into one plane of alternating Cb, Cr bytes, the chroma layout
 * of NV12. Interleave sizes the owned buffer and runs the row function on each row, which uses
 * SSE2 for blocks of 16 pairs and plain code for the rest.
 */
#include "video/nv12_chroma.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Rows start on 64-byte boundaries, as GPU uploads like them.
constexpr int kRowAlignment = 64;

}  // namespace

void InterleaveChromaRow(const uint8_t* u, const uint8_t* v, uint8_t* uv, int count) {
  int i = 0;
#if defined(__SSE2__)
  // 16 Cb and 16 Cr samples become 32 interleaved bytes per step.
  for (; i + 16 <= count; i += 16) {
    const __m128i cb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const __m128i cr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
    // The low unpack pairs samples 0 to 7 and the high unpack 8 to 15, so the two stores keep the
    // pairs in order.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(uv + 2 * i), _mm_unpacklo_epi8(cb, cr));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(uv + 2 * i + 16), _mm_unpackhi_epi8(cb, cr));
  }
#endif
  for (; i < count; ++i) {
    uv[2 * i] = u[i];
    uv[2 * i + 1] = v[i];
  }
}

const uint8_t* Nv12Chroma::Interleave(const uint8_t* u,
                                      int u_stride,
                                      const uint8_t* v,
                                      int v_stride,
                                      int chroma_width,
                                      int chroma_height) {
  // Each chroma sample position takes two bytes: a width of 50 needs 100 bytes and gets a stride
  // of 128.
  stride_ = (2 * chroma_width + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  const size_t needed = static_cast<size_t>(stride_) * chroma_height;
  // The buffer only grows, and the next call overwrites it, so the returned plane must be used
  // before then.
  if (plane_.size() < needed) {
    plane_.resize(needed);
  }
  for (int row = 0; row < chroma_height; ++row) {
    InterleaveChromaRow(u + static_cast<ptrdiff_t>(row) * u_stride,
                        v + static_cast<ptrdiff_t>(row) * v_stride,
                        plane_.data() + static_cast<size_t>(row) * stride_, chroma_width);
  }
  return plane_.data();
}
