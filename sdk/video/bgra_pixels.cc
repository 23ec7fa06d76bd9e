/*
 * Converts Y, Cb and Cr samples to 8-bit colour channels in integer arithmetic. MakeRgbConversion
 * turns the float offsets and matrix into fixed point once; RgbChannel and the SSE2 constants both
 * work from that result.
 */
#include "video/bgra_pixels.h"

#include <algorithm>
#include <cmath>

namespace {

// Two 16-bit values in each 32-bit lane, for _mm_madd_epi16: `first` low.
int32_t Pair(int first, int second) {
  // The uint16_t casts keep a negative `first` from spreading its sign bits over `second`.
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16) |
                              static_cast<uint16_t>(first));
}

int Rounding(const RgbConversion& c) {
  // Half the divisor, so the right shift rounds to nearest.
  return 1 << (c.shift - 1);
}

}  // namespace

RgbConversion MakeRgbConversion(const float offset[3],
                                const float matrix[9],
                                int sample_fraction_bits) {
  RgbConversion c{};
  for (int i = 0; i < 3; ++i) {
    // Scaled to the sample depth: with two fraction bits, 0.5 becomes 0.5 * 1020 = 510.
    c.offset[i] = static_cast<int16_t>(std::lround(offset[i] * (255 << sample_fraction_bits)));
    for (int channel = 0; channel < 3; ++channel) {
      c.k[channel][i] =
          static_cast<int16_t>(std::lround(matrix[i * 3 + channel] * (1 << kRgbCoefficientBits)));
    }
  }
  c.shift = kRgbCoefficientBits + sample_fraction_bits;
  return c;
}

uint8_t RgbChannel(const RgbConversion& c, int channel, int y, int cb, int cr) {
  const int sum = c.k[channel][0] * (y - c.offset[0]) + c.k[channel][1] * (cb - c.offset[1]) +
                  c.k[channel][2] * (cr - c.offset[2]) + Rounding(c);
  return static_cast<uint8_t>(std::clamp(sum >> c.shift, 0, 255));
}

#if defined(__SSE2__)
SimdRgbConversion MakeSimdRgbConversion(const RgbConversion& c) {
  SimdRgbConversion simd;
  for (int n = 0; n < 3; ++n) {
    simd.offset[n] = _mm_set1_epi16(c.offset[n]);
    simd.y_cb[n] = _mm_set1_epi32(Pair(c.k[n][0], c.k[n][1]));
    // Multiplied by the pair (cr, 1), this adds the rounding term in the same step.
    simd.cr_one[n] = _mm_set1_epi32(Pair(c.k[n][2], Rounding(c)));
  }
  simd.shift = _mm_cvtsi32_si128(c.shift);
  return simd;
}
#endif
