// The CPU converters' last step (HalfSizeRgb, ScaledRgb): Y, Cb and Cr
// samples to the presenter's BGRA pixels, rgb = matrix * (yuv - offset) in
// fixed point.

#ifndef SDK_VIDEO_BGRA_PIXELS_H_
#define SDK_VIDEO_BGRA_PIXELS_H_

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Coefficients with 12 fraction bits: the largest (Cb to B in limited-range
// BT.2020, about 2.14) times 4096 still fits 16 bits.
constexpr int kRgbCoefficientBits = 12;

struct RgbConversion {
  int16_t offset[3];  // Y, Cb, Cr in the samples' units.
  int16_t k[3][3];    // [R, G, B][Y, Cb, Cr], kRgbCoefficientBits fraction bits.
  int shift;          // To bytes: the coefficients' and the samples' fraction bits.
};

// The conversion of samples normalised to 0..1 (`offset` Y, Cb, Cr;
// `matrix` column-major, columns Y, Cb, Cr, rows R, G, B) for samples that
// are 8-bit values with `sample_fraction_bits` more bits.
RgbConversion MakeRgbConversion(const float offset[3],
                                const float matrix[9],
                                int sample_fraction_bits);

// One channel (0 R, 1 G, 2 B) of one pixel, clamped to a byte.
uint8_t RgbChannel(const RgbConversion& c, int channel, int y, int cb, int cr);

#if defined(__SSE2__)
// The conversion as SSE2 operands.
struct SimdRgbConversion {
  __m128i offset[3];
  __m128i y_cb[3];    // Per channel: k[Y], k[Cb].
  __m128i cr_one[3];  // Per channel: k[Cr], the rounding.
  __m128i shift;
};
SimdRgbConversion MakeSimdRgbConversion(const RgbConversion& c);

// Eight pixels' samples (16-bit lanes) to 32 bytes of B, G, R, 255.
inline void ConvertBgra8(const SimdRgbConversion& c,
                         __m128i y,
                         __m128i cb,
                         __m128i cr,
                         uint8_t* out) {
  const __m128i ones = _mm_set1_epi16(1);
  y = _mm_sub_epi16(y, c.offset[0]);
  cb = _mm_sub_epi16(cb, c.offset[1]);
  cr = _mm_sub_epi16(cr, c.offset[2]);
  const __m128i y_cb_low = _mm_unpacklo_epi16(y, cb);
  const __m128i y_cb_high = _mm_unpackhi_epi16(y, cb);
  const __m128i cr_one_low = _mm_unpacklo_epi16(cr, ones);
  const __m128i cr_one_high = _mm_unpackhi_epi16(cr, ones);
  __m128i channels[3];
  for (int n = 0; n < 3; ++n) {
    const __m128i low =
        _mm_add_epi32(_mm_madd_epi16(y_cb_low, c.y_cb[n]), _mm_madd_epi16(cr_one_low, c.cr_one[n]));
    const __m128i high = _mm_add_epi32(_mm_madd_epi16(y_cb_high, c.y_cb[n]),
                                       _mm_madd_epi16(cr_one_high, c.cr_one[n]));
    channels[n] = _mm_packs_epi32(_mm_sra_epi32(low, c.shift), _mm_sra_epi32(high, c.shift));
  }
  // B0..B7 G0..G7 and R0..R7 A0..A7, clamped to bytes, then BGRA per pixel.
  const __m128i bg = _mm_packus_epi16(channels[2], channels[1]);
  const __m128i ra = _mm_packus_epi16(channels[0], _mm_set1_epi16(255));
  const __m128i bg_pairs = _mm_unpacklo_epi8(bg, _mm_srli_si128(bg, 8));
  const __m128i ra_pairs = _mm_unpacklo_epi8(ra, _mm_srli_si128(ra, 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg_pairs, ra_pairs));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg_pairs, ra_pairs));
}
#endif

#endif  // SDK_VIDEO_BGRA_PIXELS_H_
