/*
 * Shrinks a byte plane to half size by averaging 2x2 blocks, a pair of source rows per output row.
 * The row loop handles 16 outputs at a time with SSE2 and finishes in scalar code with the same
 * rounding, so a sample's value does not depend on which path made it.
 */
#include "video/half_plane.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Rows start on 64-byte boundaries, as GPU uploads like them.
constexpr int kRowAlignment = 64;

#if defined(__SSE2__)
// The sums of the eight horizontal pairs of 16 bytes, as 16-bit lanes.
__m128i PairSums(__m128i bytes) {
  // The mask keeps the even bytes and the shift brings down the odd ones. A pair sums to at most
  // 510, so 16-bit lanes cannot overflow.
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  return _mm_add_epi16(_mm_and_si128(bytes, low_bytes), _mm_srli_epi16(bytes, 8));
}
#endif

}  // namespace

void HalveRow(const uint8_t* top, const uint8_t* bottom, uint8_t* out, int count) {
  int i = 0;
#if defined(__SSE2__)
  // 32 samples of each row become 16 means per step.
  const __m128i two = _mm_set1_epi16(2);
  for (; i + 16 <= count; i += 16) {
    __m128i halves[2];
    for (int part = 0; part < 2; ++part) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 2 * i + 16 * part));
      const __m128i b =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * i + 16 * part));
      // Adding 2 before the shift rounds to nearest: 10, 11, 12, 13 sum to 46, and 48 / 4 gives
      // 12.
      const __m128i sums = _mm_add_epi16(_mm_add_epi16(PairSums(a), PairSums(b)), two);
      halves[part] = _mm_srli_epi16(sums, 2);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(halves[0], halves[1]));
  }
#endif
  for (; i < count; ++i) {
    out[i] = static_cast<uint8_t>(
        (top[2 * i] + top[2 * i + 1] + bottom[2 * i] + bottom[2 * i + 1] + 2) / 4);
  }
}

const uint8_t* HalfPlane::Halve(const uint8_t* plane, int stride, int width, int height) {
  const int half_width = width / 2;
  const int half_height = height / 2;
  stride_ = (half_width + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  const size_t needed = static_cast<size_t>(stride_) * half_height;
  // The buffer never shrinks, and growing it may move it, so a pointer from an earlier call must
  // not be kept.
  if (plane_.size() < needed) {
    plane_.resize(needed);
  }
  for (int row = 0; row < half_height; ++row) {
    const uint8_t* top = plane + static_cast<ptrdiff_t>(2 * row) * stride;
    HalveRow(top, top + stride, plane_.data() + static_cast<size_t>(row) * stride_, half_width);
  }
  return plane_.data();
}
