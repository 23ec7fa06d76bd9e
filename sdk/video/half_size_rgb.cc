/*
 * Converts a band of a 4:2:0 picture straight to half-size BGRA, so luma is averaged and colour
 * converted in one pass. Convert sizes the band and finds the source rows; ConvertRow, compiled
 * once per chroma layout, makes each output row. At half size there is exactly one chroma pair per
 * output pixel, so chroma needs no resampling.
 */
#include "video/half_size_rgb.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "video/bgra_pixels.h"

namespace {

// Rows start on 64-byte boundaries, as GPU uploads like them.
constexpr int kRowAlignment = 64;

#if defined(__SSE2__)
// Eight 16-bit lanes: the sums of the horizontal pairs of 16 bytes.
__m128i PairSums(__m128i bytes) {
  // Even bytes are masked and odd bytes shifted down, so each lane holds a sum of at most 510.
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  return _mm_add_epi16(_mm_and_si128(bytes, low_bytes), _mm_srli_epi16(bytes, 8));
}
#endif

// One row of `count` pixels. Interleaved: `cb` is the row of Cb/Cr pairs
// and `cr` is not read; planar: each points at its own row.
template <bool kInterleaved>
void ConvertRow(const RgbConversion& conversion,
                const uint8_t* top,
                const uint8_t* bottom,
                const uint8_t* cb_row,
                const uint8_t* cr_row,
                uint8_t* out,
                int count) {
  // Shared by both loops: the scalar loop continues where the vector loop stops, or does the whole
  // row without SSE2.
  int x = 0;
#if defined(__SSE2__)
  // Eight pixels per step: 16 luma samples of each row, 8 chroma pairs.
  const SimdRgbConversion simd = MakeSimdRgbConversion(conversion);
  const __m128i two = _mm_set1_epi16(2);
  for (; x + 8 <= count; x += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 2 * x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * x));
    __m128i cb_samples;
    __m128i cr_samples;
    if constexpr (kInterleaved) {
      // In a little-endian 16-bit lane the first byte of the pair, Cb, is the low half and Cr the
      // high half.
      const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb_row + 2 * x));
      cb_samples = _mm_and_si128(pairs, _mm_set1_epi16(0x00FF));
      cr_samples = _mm_srli_epi16(pairs, 8);
    } else {
      const __m128i zero = _mm_setzero_si128();
      // Only eight bytes are loaded from each planar row, as many as the step uses, so the load
      // does not run past the end of a tightly packed row.
      cb_samples =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb_row + x)), zero);
      cr_samples =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr_row + x)), zero);
    }
    const __m128i luma =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(PairSums(a), PairSums(b)), two), 2);
    ConvertBgra8(simd, luma, cb_samples, cr_samples, out + 4 * x);
  }
#endif
  for (; x < count; ++x) {
    const int luma = (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2;
    const int cb = kInterleaved ? cb_row[2 * x] : cb_row[x];
    const int cr = kInterleaved ? cb_row[2 * x + 1] : cr_row[x];
    for (int channel = 0; channel < 3; ++channel) {
      // Channels count R, G, B while memory holds B, G, R, so channel 0 goes to byte 2 and channel
      // 2 to byte 0.
      out[4 * x + 2 - channel] = RgbChannel(conversion, channel, luma, cb, cr);
    }
    out[4 * x + 3] = 255;
  }
}

}  // namespace

const uint8_t* HalfSizeRgb::Convert(const PicturePlanes& picture,
                                    int width,
                                    int first_row,
                                    int rows,
                                    const float offset[3],
                                    const float matrix[9]) {
  const int half_width = width / 2;
  // Four bytes per pixel, rounded up to a multiple of 64: a half width of 100 needs 400 bytes and
  // gets a stride of 448.
  stride_ = (4 * half_width + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  // A negative row count is clamped because it would become a huge size once converted to size_t.
  const size_t needed = static_cast<size_t>(stride_) * std::max(rows, 0);
  if (band_.size() < needed) {
    band_.resize(needed);
  }
  const RgbConversion conversion = MakeRgbConversion(offset, matrix, 0);
  const int y_stride = picture.luma_row_bytes(width);
  const int chroma_stride = picture.chroma_row_bytes(width);
  for (int row = 0; row < rows; ++row) {
    // Source rows count from the top of the picture, band rows from 0. With first_row 16, row 3
    // reads luma rows 38 and 39 and chroma row 19, and writes band row 3.
    const int source_row = first_row + row;
    const uint8_t* top = picture.luma + static_cast<ptrdiff_t>(2 * source_row) * y_stride;
    const ptrdiff_t chroma_offset = static_cast<ptrdiff_t>(source_row) * chroma_stride;
    uint8_t* out = band_.data() + static_cast<size_t>(row) * stride_;
    if (picture.interleaved()) {
      ConvertRow<true>(conversion, top, top + y_stride, picture.cb + chroma_offset, nullptr, out,
                       half_width);
    } else {
      ConvertRow<false>(conversion, top, top + y_stride, picture.cb + chroma_offset,
                        picture.cr + chroma_offset, out, half_width);
    }
  }
  return band_.data();
}
