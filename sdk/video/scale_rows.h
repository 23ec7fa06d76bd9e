// The row steps of ScaledRgb's resize and conversion: SSE2 where the
// compiler has it, some with AVX2 where the CPU has it. Samples between the
// steps are 16-bit fixed point: kBlendedBits fraction bits after the rows
// are blended, kResizedBits after the columns are resized.

#ifndef SDK_VIDEO_SCALE_ROWS_H_
#define SDK_VIDEO_SCALE_ROWS_H_

#include <cstdint>

#include "video/bgra_pixels.h"
#include "video/scale_taps.h"

constexpr int kBlendedBits = 7;
constexpr int kResizedBits = 2;

// Weights go two taps at a time: pairs[j] holds tap 2j's weight in its low
// 16 bits and tap 2j + 1's (0 past the last tap) in its high ones.
int32_t WeightPair(int16_t first, int16_t second);

// out[i] = sum of tap k's weight * rows[k][i] for k < taps, i < count.
void BlendRows(const uint8_t* const* rows, const int32_t* pairs, int taps, int count, int16_t* out);

// Pairs (a, b) of `pairs` interleaved samples into a row of a and one of b.
void SplitPairs(const int16_t* pairs, int count, int16_t* a, int16_t* b);

// out[i] = the sum of `taps`' weights for i times the samples from
// in[taps.first[i]] on, for every output sample of `taps`, its padding
// included (`out` holds taps.padded_outputs()). `in` is readable to
// `taps.count + 7` past its last sample.
void ResizeRow(const int16_t* in, const ScaleTaps& taps, int16_t* out);

// The other order, for a plane with fewer rows than the output, so that
// each source row is resized across once: its samples widened to blended
// ones, resized across keeping that precision, then those rows blended.
void WidenRow(const uint8_t* in, int count, int16_t* out);
void WidenPairs(const uint8_t* pairs, int count, int16_t* a, int16_t* b);
void ResizeWideRow(const int16_t* in, const ScaleTaps& taps, int16_t* out);
// Enlarging, a row reads at most two source rows: out[i] = the pair's
// weights times a[i] and b[i].
void BlendTwoWideRows(const int16_t* a, const int16_t* b, int32_t pair, int count, int16_t* out);

// `count` pixels of resized Y, Cb and Cr (`conversion` made for
// kResizedBits) as B, G, R, 255.
void ConvertToBgra(const RgbConversion& conversion,
                   const int16_t* y,
                   const int16_t* cb,
                   const int16_t* cr,
                   int count,
                   uint8_t* out);

#endif  // SDK_VIDEO_SCALE_ROWS_H_
