#include "video/half_size_rgb.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "video/bgra_pixels.h"

namespace {

// Rows start on 64-byte boundaries, as GPU uploads like them.
constexpr int kRowAlignment = 64;
// Coefficients in fixed point with 12 fraction bits: the largest (Cb to B in
// limited-range BT.2020, about 2.14) times 4096 still fits 16 bits.
constexpr int kFractionBits = 12;
constexpr int kRounding = 1 << (kFractionBits - 1);

// The conversion on 8-bit samples: channel = (sum of k[channel][i] * (s[i] -
// offset[i]) + rounding) >> kFractionBits, clamped to 0..255.
struct FixedConversion {
  int offset[3];
  int k[3][3];  // [R, G, B][Y, Cb, Cr]
};

FixedConversion MakeFixed(const float offset[3], const float matrix[9]) {
  FixedConversion fixed{};
  for (int i = 0; i < 3; ++i) {
    fixed.offset[i] = static_cast<int>(std::lround(offset[i] * 255.0f));
    for (int channel = 0; channel < 3; ++channel) {
      fixed.k[channel][i] =
          static_cast<int>(std::lround(matrix[i * 3 + channel] * (1 << kFractionBits)));
    }
  }
  return fixed;
}

uint8_t Channel(const FixedConversion& c, int channel, int y, int cb, int cr) {
  const int sum = c.k[channel][0] * y + c.k[channel][1] * cb + c.k[channel][2] * cr + kRounding;
  return static_cast<uint8_t>(std::clamp(sum >> kFractionBits, 0, 255));
}

#if defined(__SSE2__)
// Eight 16-bit lanes: the sums of the horizontal pairs of 16 bytes.
__m128i PairSums(__m128i bytes) {
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  return _mm_add_epi16(_mm_and_si128(bytes, low_bytes), _mm_srli_epi16(bytes, 8));
}

// Two 16-bit coefficients in each 32-bit lane, for _mm_madd_epi16.
__m128i CoefficientPair(int first, int second) {
  return _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(second) << 16) |
                                         (static_cast<uint32_t>(first) & 0xFFFF)));
}

struct SimdConversion {
  __m128i offset[3];
  __m128i y_cb[3];    // Per channel: k[Y], k[Cb].
  __m128i cr_one[3];  // Per channel: k[Cr], the rounding.
};

SimdConversion MakeSimd(const FixedConversion& c) {
  SimdConversion simd;
  for (int i = 0; i < 3; ++i) {
    simd.offset[i] = _mm_set1_epi16(static_cast<int16_t>(c.offset[i]));
    simd.y_cb[i] = CoefficientPair(c.k[i][0], c.k[i][1]);
    simd.cr_one[i] = CoefficientPair(c.k[i][2], kRounding);
  }
  return simd;
}

// One channel of eight pixels as 16-bit lanes, before clamping.
__m128i ChannelOf8(const SimdConversion& c,
                   int channel,
                   __m128i y_cb_low,
                   __m128i y_cb_high,
                   __m128i cr_one_low,
                   __m128i cr_one_high) {
  const __m128i low = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(y_cb_low, c.y_cb[channel]),
                                                   _mm_madd_epi16(cr_one_low, c.cr_one[channel])),
                                     kFractionBits);
  const __m128i high = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(y_cb_high, c.y_cb[channel]),
                                                    _mm_madd_epi16(cr_one_high, c.cr_one[channel])),
                                      kFractionBits);
  return _mm_packs_epi32(low, high);
}
#endif

// One row of `count` pixels. Interleaved: `cb` is the row of Cb/Cr pairs
// and `cr` is not read; planar: each points at its own row.
template <bool kInterleaved>
void ConvertRow(const FixedConversion& fixed,
                const uint8_t* top,
                const uint8_t* bottom,
                const uint8_t* cb_row,
                const uint8_t* cr_row,
                uint8_t* out,
                int count) {
  int x = 0;
#if defined(__SSE2__)
  // Eight pixels per step: 16 luma samples of each row, 8 chroma pairs.
  const SimdConversion c = MakeSimd(fixed);
  const __m128i two = _mm_set1_epi16(2);
  const __m128i ones = _mm_set1_epi16(1);
  for (; x + 8 <= count; x += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 2 * x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * x));
    __m128i cb_samples;
    __m128i cr_samples;
    if constexpr (kInterleaved) {
      const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb_row + 2 * x));
      cb_samples = _mm_and_si128(pairs, _mm_set1_epi16(0x00FF));
      cr_samples = _mm_srli_epi16(pairs, 8);
    } else {
      const __m128i zero = _mm_setzero_si128();
      cb_samples =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb_row + x)), zero);
      cr_samples =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr_row + x)), zero);
    }
    const __m128i luma =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(PairSums(a), PairSums(b)), two), 2);
    const __m128i y = _mm_sub_epi16(luma, c.offset[0]);
    const __m128i cb = _mm_sub_epi16(cb_samples, c.offset[1]);
    const __m128i cr = _mm_sub_epi16(cr_samples, c.offset[2]);
    const __m128i y_cb_low = _mm_unpacklo_epi16(y, cb);
    const __m128i y_cb_high = _mm_unpackhi_epi16(y, cb);
    const __m128i cr_one_low = _mm_unpacklo_epi16(cr, ones);
    const __m128i cr_one_high = _mm_unpackhi_epi16(cr, ones);
    __m128i channels[3];
    for (int channel = 0; channel < 3; ++channel) {
      channels[channel] = ChannelOf8(c, channel, y_cb_low, y_cb_high, cr_one_low, cr_one_high);
    }
    StoreBgra8(channels, out + 4 * x);
  }
#endif
  for (; x < count; ++x) {
    const int luma = (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2;
    const int y = luma - fixed.offset[0];
    const int cb = (kInterleaved ? cb_row[2 * x] : cb_row[x]) - fixed.offset[1];
    const int cr = (kInterleaved ? cb_row[2 * x + 1] : cr_row[x]) - fixed.offset[2];
    for (int channel = 0; channel < 3; ++channel) {
      out[4 * x + 2 - channel] = Channel(fixed, channel, y, cb, cr);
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
  stride_ = (4 * half_width + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  const size_t needed = static_cast<size_t>(stride_) * std::max(rows, 0);
  if (band_.size() < needed) {
    band_.resize(needed);
  }
  const FixedConversion fixed = MakeFixed(offset, matrix);
  const int y_stride = picture.luma_row_bytes(width);
  const int chroma_stride = picture.chroma_row_bytes(width);
  for (int row = 0; row < rows; ++row) {
    const int source_row = first_row + row;
    const uint8_t* top = picture.luma + static_cast<ptrdiff_t>(2 * source_row) * y_stride;
    const ptrdiff_t chroma_offset = static_cast<ptrdiff_t>(source_row) * chroma_stride;
    uint8_t* out = band_.data() + static_cast<size_t>(row) * stride_;
    if (picture.interleaved()) {
      ConvertRow<true>(fixed, top, top + y_stride, picture.cb + chroma_offset, nullptr, out,
                       half_width);
    } else {
      ConvertRow<false>(fixed, top, top + y_stride, picture.cb + chroma_offset,
                        picture.cr + chroma_offset, out, half_width);
    }
  }
  return band_.data();
}
