// Stores eight pixels' channels as BGRA bytes, the presenter's RGB layout,
// for the SIMD steps of the converters that make it.

#ifndef SDK_VIDEO_BGRA_PIXELS_H_
#define SDK_VIDEO_BGRA_PIXELS_H_

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

// `channels` holds R, G and B of eight pixels as 16-bit values; each is
// clamped to a byte, and alpha is 255.
inline void StoreBgra8(const __m128i channels[3], uint8_t* out) {
  const __m128i opaque = _mm_set1_epi16(255);
  // B0..B7 G0..G7 and R0..R7 A0..A7, clamped to bytes, then BGRA per pixel.
  const __m128i bg = _mm_packus_epi16(channels[2], channels[1]);
  const __m128i ra = _mm_packus_epi16(channels[0], opaque);
  const __m128i bg_pairs = _mm_unpacklo_epi8(bg, _mm_srli_si128(bg, 8));
  const __m128i ra_pairs = _mm_unpacklo_epi8(ra, _mm_srli_si128(ra, 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg_pairs, ra_pairs));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg_pairs, ra_pairs));
}
#endif

#endif  // SDK_VIDEO_BGRA_PIXELS_H_
