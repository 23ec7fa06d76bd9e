/*
 * Turns rows of 8-bit samples into resized rows, and those into BGRA pixels, in fixed point. In
 * one order BlendRows weighs source rows together, SplitPairs parts interleaved samples and
 * ResizeRow works across; in the other WidenRow or WidenPairs comes first, then ResizeWideRow,
 * then BlendTwoWideRows. Both orders end at the precision ConvertToBgra takes. The steps given a
 * count run their widest loop first and hand the remainder to narrower ones through one index. The
 * only state kept between calls is the cached CPU check.
 */
#include "video/scale_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "video/bgra_pixels.h"

// Both halves pass through uint16_t so that a negative weight does not spread its sign bits over
// the other half. WeightPair(-1, 3) gives 0x0003FFFF, which madd reads as two 16-bit weights, the
// first in the low lane.
int32_t WeightPair(int16_t first, int16_t second) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16) |
                              static_cast<uint16_t>(first));
}

namespace {

// A product has the fraction bits of its weight plus those of its sample, so each shift drops just
// the surplus: 8-bit samples bring none and end with kBlendedBits, blended ones bring kBlendedBits
// and end with kResizedBits.
constexpr int kBlendShift = kScaleTapBits - kBlendedBits;
constexpr int kResizeShift = kScaleTapBits + kBlendedBits - kResizedBits;
// Resizing widened samples keeps their fraction bits.
constexpr int kWideResizeShift = kScaleTapBits;
// Widened samples carry kBlendedBits as blended ones do, so the same shift takes them to
// kResizedBits and both orders meet in one format.
constexpr int kWideBlendShift = kResizeShift;

// Tap k's weight of weight pairs.
int WeightOf(const int32_t* pairs, int k) {
  // Tap 3, for example, is the high half of pairs[1]: it is shifted right by 16 and cut to
  // int16_t, which restores its sign.
  return static_cast<int16_t>(static_cast<uint32_t>(pairs[k / 2]) >> (16 * (k % 2)));
}

// Starting the sum at half the divisor makes the shift round to nearest instead of down. The
// vector loops start from the same value, so the tail of a row rounds as the rest does.
int BlendOne(const uint8_t* const* rows, const int32_t* pairs, int taps, int i) {
  int sum = 1 << (kBlendShift - 1);
  for (int k = 0; k < taps; ++k) {
    sum += WeightOf(pairs, k) * rows[k][i];
  }
  return sum >> kBlendShift;
}

// Computes one output from taps.count consecutive samples starting at first[i]. The weights are
// looked up through index() because they are stored in group order, not output by output.
int ResizeOne(const int16_t* in, const ScaleTaps& taps, int i, int shift) {
  int sum = 1 << (shift - 1);
  const int* first = &taps.first[static_cast<size_t>(i)];
  for (int k = 0; k < taps.count; ++k) {
    sum += taps.weights[taps.index(i, k)] * in[*first + k];
  }
  return sum >> shift;
}

#if defined(__SSE2__)
__m128i Load(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// A group of outputs from i on, as two sums of four before the shift.
void ResizeGroup(const int16_t* in, const ScaleTaps& taps, int i, int shift, __m128i sums[2]) {
  const int* first = &taps.first[static_cast<size_t>(i)];
  const int16_t* w = &taps.weights[taps.index(i, 0)];
  for (int half = 0; half < 2; ++half) {
    const int* at = first + 4 * half;
    __m128i sum = _mm_set1_epi32(1 << (shift - 1));
    for (int k = 0; k < taps.count; k += 2) {
      // Each output's two samples of the pair of taps as one 32-bit lane.
      const auto two = [&](int n) {
        int32_t samples;
        // The address may be aligned to two bytes only, so the two adjacent samples are copied
        // rather than read through an int32_t pointer. taps.count is even, so tap k + 1 exists
        // too, with weight 0 where an output's span is shorter.
        std::memcpy(&samples, in + at[n] + k, sizeof samples);
        return _mm_cvtsi32_si128(samples);
      };
      const __m128i samples = _mm_unpacklo_epi64(_mm_unpacklo_epi32(two(0), two(1)),
                                                 _mm_unpacklo_epi32(two(2), two(3)));
      // Within a group the weights lie pair by pair: a run of sixteen holds taps k and k + 1 of
      // all eight outputs, and each half takes its eight from that run.
      const __m128i weights = Load(w + k * ScaleTaps::kScaleGroup + 8 * half);
      sum = _mm_add_epi32(sum, _mm_madd_epi16(samples, weights));
    }
    sums[half] = _mm_sra_epi32(sum, _mm_cvtsi32_si128(shift));
  }
}

// The same with AVX2 for taps whose outputs lie close together: each half
// group's samples are one 16-byte window, shuffled into each output's pairs.
// kPairs: the taps' pairs where they are few (the loop unrolled), else 0.
template <int kPairs>
__attribute__((target("avx2"))) void ResizeRowAvx2(const int16_t* in,
                                                   const ScaleTaps& taps,
                                                   int shift,
                                                   int16_t* out) {
  // A non-zero kPairs must equal taps.count / 2. The weight pointer moves on by this many pairs
  // per group, so a mismatch would put every later group on the wrong weights.
  const int pairs = kPairs > 0 ? kPairs : taps.count / 2;
  const int outputs = taps.padded_outputs();
  const int* first = taps.first.data();
  const __m256i rounding = _mm256_set1_epi32(1 << (shift - 1));
  const __m128i shift_count = _mm_cvtsi32_si128(shift);
  const int16_t* w = taps.weights.data();
  const uint8_t* shuffles = taps.window_shuffles.data();
  for (int i = 0; i < outputs; i += ScaleTaps::kScaleGroup) {
    // The two windows start at the first samples of outputs i and i + 4, the same bases from which
    // MakeWindowShuffles measured its offsets.
    const int16_t* low = in + first[i];
    const int16_t* high = in + first[i + 4];
    const __m256i shuffle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffles));
    shuffles += 4 * ScaleTaps::kScaleGroup;
    __m256i sum = rounding;
    for (int k = 0; k < pairs; ++k) {
      // Both windows move on two samples per pair of taps while the shuffle stays the same, since
      // an output's offset within its window does not change. With three pairs the loads start 0,
      // 2 and 4 samples past the base.
      const __m256i window =
          _mm256_inserti128_si256(_mm256_castsi128_si256(Load(low + 2 * k)), Load(high + 2 * k), 1);
      const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_shuffle_epi8(window, shuffle), weights));
      w += 2 * ScaleTaps::kScaleGroup;
    }
    sum = _mm256_sra_epi32(sum, shift_count);
    // The pack works within lanes and gives outputs 0-3 twice, then 4-7 twice. 0xD8 orders the
    // 64-bit quarters 0, 2, 1, 3, which leaves outputs 0-7 in the low 128 bits.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(sum, sum), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
  }
}

__attribute__((target("avx2"))) __m256i Load256(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// BlendRows' step with AVX2, 32 samples at a time; returns the samples done.
__attribute__((target("avx2"))) int BlendRowsAvx2(const uint8_t* const* rows,
                                                  const int32_t* pairs,
                                                  int taps,
                                                  int count,
                                                  int16_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i rounding = _mm256_set1_epi32(1 << (kBlendShift - 1));
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i sums[4] = {rounding, rounding, rounding, rounding};
    for (int k = 0; k < taps; k += 2) {
      const bool pair = k + 1 < taps;
      const __m256i a = Load256(rows[k] + i);
      // With an odd number of taps the last row is paired with zeros, so no row pointer past the
      // last tap is read.
      const __m256i b = pair ? Load256(rows[k + 1] + i) : zero;
      const __m256i w = _mm256_set1_epi32(pairs[k / 2]);
      const __m256i low = _mm256_unpacklo_epi8(a, b);
      const __m256i high = _mm256_unpackhi_epi8(a, b);
      // Widening with zero bytes keeps samples above 127 positive, since madd takes its 16-bit
      // inputs as signed.
      sums[0] = _mm256_add_epi32(sums[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), w));
      sums[1] = _mm256_add_epi32(sums[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), w));
      sums[2] = _mm256_add_epi32(sums[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), w));
      sums[3] = _mm256_add_epi32(sums[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), w));
    }
    // Each 128-bit lane worked on its own 16 samples: samples 0-7 and 16-23
    // in the first pack, 8-15 and 24-31 in the second.
    const __m256i first = _mm256_packs_epi32(_mm256_srai_epi32(sums[0], kBlendShift),
                                             _mm256_srai_epi32(sums[1], kBlendShift));
    const __m256i second = _mm256_packs_epi32(_mm256_srai_epi32(sums[2], kBlendShift),
                                              _mm256_srai_epi32(sums[3], kBlendShift));
    // 0x20 joins the low lanes of the two packs, samples 0-7 and 8-15; 0x31 joins the high lanes,
    // 16-23 and 24-31.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                        _mm256_permute2x128_si256(first, second, 0x31));
  }
  return i;
}

// ConvertToBgra's step with AVX2, 16 pixels at a time; returns the pixels
// done.
__attribute__((target("avx2"))) int ConvertToBgraAvx2(const RgbConversion& c,
                                                      const int16_t* y,
                                                      const int16_t* cb,
                                                      const int16_t* cr,
                                                      int count,
                                                      uint8_t* out) {
  __m256i offset[3];
  __m256i y_cb[3];
  __m256i cr_one[3];
  // The SSE2 operands, in both lanes.
  const SimdRgbConversion simd = MakeSimdRgbConversion(c);
  // The index means two things here: offset[n] belongs to Y, Cb or Cr, while y_cb[n] and cr_one[n]
  // belong to output channel R, G or B.
  for (int n = 0; n < 3; ++n) {
    offset[n] = _mm256_broadcastsi128_si256(simd.offset[n]);
    y_cb[n] = _mm256_broadcastsi128_si256(simd.y_cb[n]);
    cr_one[n] = _mm256_broadcastsi128_si256(simd.cr_one[n]);
  }
  const __m128i shift = simd.shift;
  // Cr is paired with a constant 1, so the second half of cr_one[n] is added as it stands by the
  // same madd that weighs Cr.
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i opaque = _mm256_set1_epi16(255);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i ys = _mm256_sub_epi16(Load256(y + i), offset[0]);
    const __m256i cbs = _mm256_sub_epi16(Load256(cb + i), offset[1]);
    const __m256i crs = _mm256_sub_epi16(Load256(cr + i), offset[2]);
    const __m256i y_cb_low = _mm256_unpacklo_epi16(ys, cbs);
    const __m256i y_cb_high = _mm256_unpackhi_epi16(ys, cbs);
    const __m256i cr_one_low = _mm256_unpacklo_epi16(crs, ones);
    const __m256i cr_one_high = _mm256_unpackhi_epi16(crs, ones);
    __m256i channels[3];
    for (int n = 0; n < 3; ++n) {
      const __m256i low = _mm256_add_epi32(_mm256_madd_epi16(y_cb_low, y_cb[n]),
                                           _mm256_madd_epi16(cr_one_low, cr_one[n]));
      const __m256i high = _mm256_add_epi32(_mm256_madd_epi16(y_cb_high, y_cb[n]),
                                            _mm256_madd_epi16(cr_one_high, cr_one[n]));
      // In-lane unpacking and packing cancel out: pixels stay in order.
      channels[n] = _mm256_packs_epi32(_mm256_sra_epi32(low, shift), _mm256_sra_epi32(high, shift));
    }
    // Per lane: B G of its eight pixels, R A of them, then BGRA per pixel;
    // the first lane holds pixels 0-7, the second 8-15.
    const __m256i bg = _mm256_packus_epi16(channels[2], channels[1]);
    // packus clamps to 0..255, so a channel of 260 becomes 255 and one of -4 becomes 0, while the
    // constant 255 passes unchanged as alpha.
    const __m256i ra = _mm256_packus_epi16(channels[0], opaque);
    const __m256i bg_pairs = _mm256_unpacklo_epi8(bg, _mm256_srli_si256(bg, 8));
    const __m256i ra_pairs = _mm256_unpacklo_epi8(ra, _mm256_srli_si256(ra, 8));
    const __m256i low = _mm256_unpacklo_epi16(bg_pairs, ra_pairs);   // 0-3, 8-11
    const __m256i high = _mm256_unpackhi_epi16(bg_pairs, ra_pairs);  // 4-7, 12-15
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i),
                        _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i + 32),
                        _mm256_permute2x128_si256(low, high, 0x31));
  }
  return i;
}

// BlendTwoWideRows' step with AVX2, 16 samples at a time; returns the
// samples done. In-lane unpacking and packing cancel out.
__attribute__((target("avx2"))) int BlendTwoWideRowsAvx2(const int16_t* a,
                                                         const int16_t* b,
                                                         int32_t pair,
                                                         int count,
                                                         int16_t* out) {
  const __m256i rounding = _mm256_set1_epi32(1 << (kWideBlendShift - 1));
  const __m256i w = _mm256_set1_epi32(pair);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i x = Load256(a + i);
    const __m256i y = Load256(b + i);
    // Interleaving puts each sample of a beside its counterpart in b, so madd applies the pair's
    // low weight to a and its high weight to b.
    const __m256i low =
        _mm256_add_epi32(rounding, _mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), w));
    const __m256i high =
        _mm256_add_epi32(rounding, _mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), w));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_packs_epi32(_mm256_srai_epi32(low, kWideBlendShift),
                                           _mm256_srai_epi32(high, kWideBlendShift)));
  }
  return i;
}

// The CPU is asked on the first call and the answer kept. The functions built for AVX2 may run
// only where this is true, as their instructions are illegal on other CPUs.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

// The index runs on through three loops: of 50 samples, AVX2 does 32, the SSE2 loop 16 and the
// scalar loop the last 2. Without AVX2 the SSE2 loop starts at 0 and does 48. The weights must
// keep results within int16_t, because the vector packs saturate where the scalar cast does not.
void BlendRows(const uint8_t* const* rows,
               const int32_t* pairs,
               int taps,
               int count,
               int16_t* out) {
  int i = 0;
#if defined(__SSE2__)
  if (HasAvx2()) {
    i = BlendRowsAvx2(rows, pairs, taps, count, out);
  }
  // Sixteen samples per step, two rows at a time: their bytes interleaved
  // into 16-bit pairs that _mm_madd_epi16 weighs and adds.
  const __m128i zero = _mm_setzero_si128();
  const __m128i rounding = _mm_set1_epi32(1 << (kBlendShift - 1));
  for (; i + 16 <= count; i += 16) {
    __m128i sums[4] = {rounding, rounding, rounding, rounding};
    for (int k = 0; k < taps; k += 2) {
      const bool pair = k + 1 < taps;
      const __m128i a = Load(rows[k] + i);
      const __m128i b = pair ? Load(rows[k + 1] + i) : zero;
      const __m128i w = _mm_set1_epi32(pairs[k / 2]);
      const __m128i low = _mm_unpacklo_epi8(a, b);
      const __m128i high = _mm_unpackhi_epi8(a, b);
      sums[0] = _mm_add_epi32(sums[0], _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), w));
      sums[1] = _mm_add_epi32(sums[1], _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), w));
      sums[2] = _mm_add_epi32(sums[2], _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), w));
      sums[3] = _mm_add_epi32(sums[3], _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), w));
    }
    // With a single 128-bit lane the pack of two neighbouring sums is already eight samples in
    // order, so no permute is needed as in the AVX2 step.
    for (int half = 0; half < 2; ++half) {
      const __m128i lo = _mm_srai_epi32(sums[2 * half], kBlendShift);
      const __m128i hi = _mm_srai_epi32(sums[2 * half + 1], kBlendShift);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8 * half), _mm_packs_epi32(lo, hi));
    }
  }
#endif
  for (; i < count; ++i) {
    out[i] = static_cast<int16_t>(BlendOne(rows, pairs, taps, i));
  }
}

// `count` is the number of pairs, so twice as many samples are read.
void SplitPairs(const int16_t* pairs, int count, int16_t* a, int16_t* b) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= count; i += 8) {
    const __m128i low = Load(pairs + 2 * i);
    const __m128i high = Load(pairs + 2 * i + 8);
    // Shifting left and then arithmetically right by 16 isolates the low sample of each pair with
    // its sign; the high one needs the right shift alone. The values already fit 16 bits, so the
    // saturating pack changes none of them.
    const __m128i a_low = _mm_srai_epi32(_mm_slli_epi32(low, 16), 16);
    const __m128i a_high = _mm_srai_epi32(_mm_slli_epi32(high, 16), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), _mm_packs_epi32(a_low, a_high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i),
                     _mm_packs_epi32(_mm_srai_epi32(low, 16), _mm_srai_epi32(high, 16)));
  }
#endif
  for (; i < count; ++i) {
    a[i] = pairs[2 * i];
    b[i] = pairs[2 * i + 1];
  }
}

namespace {

void Resize(const int16_t* in, const ScaleTaps& taps, int shift, int16_t* out) {
  int i = 0;
#if defined(__SSE2__)
  // An empty window_shuffles means that some output's samples lie too far from the first of its
  // half group for a 16-byte window. Such taps take the SSE2 loop, which fetches each output's
  // samples separately.
  if (HasAvx2() && !taps.window_shuffles.empty()) {
    switch (taps.count) {
      case 2:
        ResizeRowAvx2<1>(in, taps, shift, out);
        break;
      case 4:
        ResizeRowAvx2<2>(in, taps, shift, out);
        break;
      default:
        ResizeRowAvx2<0>(in, taps, shift, out);
        break;
    }
    // The AVX2 row has covered the padded outputs too, so nothing is left for the loops below.
    return;
  }
  for (; i < taps.padded_outputs(); i += ScaleTaps::kScaleGroup) {
    __m128i sums[2];
    ResizeGroup(in, taps, i, shift, sums);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(sums[0], sums[1]));
  }
#endif
  // With SSE2 the loop above has already reached the end, as the padded count is a whole number of
  // groups; this one does the work in builds without it.
  for (; i < taps.padded_outputs(); ++i) {
    out[i] = static_cast<int16_t>(ResizeOne(in, taps, i, shift));
  }
}

}  // namespace

void ResizeRow(const int16_t* in, const ScaleTaps& taps, int16_t* out) {
  Resize(in, taps, kResizeShift, out);
}

// Shifting by the weights' bits alone leaves the samples at kBlendedBits, so the reduction to
// kResizedBits is rounded just once, in BlendTwoWideRows.
void ResizeWideRow(const int16_t* in, const ScaleTaps& taps, int16_t* out) {
  Resize(in, taps, kWideResizeShift, out);
}

// Seven fraction bits are the most that fit: 255 becomes 32640, within int16_t, while eight would
// give 65280.
void WidenRow(const uint8_t* in, int count, int16_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = Load(in + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_slli_epi16(_mm_unpacklo_epi8(bytes, zero), kBlendedBits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8),
                     _mm_slli_epi16(_mm_unpackhi_epi8(bytes, zero), kBlendedBits));
  }
#endif
  for (; i < count; ++i) {
    out[i] = static_cast<int16_t>(in[i] << kBlendedBits);
  }
}

void WidenPairs(const uint8_t* pairs, int count, int16_t* a, int16_t* b) {
  int i = 0;
#if defined(__SSE2__)
  // In a little-endian 16-bit lane the first byte of a pair is the low one: the mask keeps it for
  // a, and the shift by 8 brings the second down for b.
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  for (; i + 8 <= count; i += 8) {
    const __m128i bytes = Load(pairs + 2 * i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i),
                     _mm_slli_epi16(_mm_and_si128(bytes, low_bytes), kBlendedBits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i),
                     _mm_slli_epi16(_mm_srli_epi16(bytes, 8), kBlendedBits));
  }
#endif
  for (; i < count; ++i) {
    a[i] = static_cast<int16_t>(pairs[2 * i] << kBlendedBits);
    b[i] = static_cast<int16_t>(pairs[2 * i + 1] << kBlendedBits);
  }
}

// Row b is read even where its weight is 0, so both pointers must be readable for `count` samples.
void BlendTwoWideRows(const int16_t* a, const int16_t* b, int32_t pair, int count, int16_t* out) {
  int i = 0;
#if defined(__SSE2__)
  if (HasAvx2()) {
    i = BlendTwoWideRowsAvx2(a, b, pair, count, out);
  }
  // Eight samples per step, the two rows' samples as 16-bit pairs.
  const __m128i rounding = _mm_set1_epi32(1 << (kWideBlendShift - 1));
  const __m128i w = _mm_set1_epi32(pair);
  for (; i + 8 <= count; i += 8) {
    const __m128i x = Load(a + i);
    const __m128i y = Load(b + i);
    const __m128i low = _mm_add_epi32(rounding, _mm_madd_epi16(_mm_unpacklo_epi16(x, y), w));
    const __m128i high = _mm_add_epi32(rounding, _mm_madd_epi16(_mm_unpackhi_epi16(x, y), w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packs_epi32(_mm_srai_epi32(low, kWideBlendShift),
                                     _mm_srai_epi32(high, kWideBlendShift)));
  }
#endif
  for (; i < count; ++i) {
    const int sum =
        (1 << (kWideBlendShift - 1)) + WeightOf(&pair, 0) * a[i] + WeightOf(&pair, 1) * b[i];
    out[i] = static_cast<int16_t>(sum >> kWideBlendShift);
  }
}

// Of 29 pixels, the AVX2 step does 16, the loop of eight runs once and the scalar loop does the
// last 5.
void ConvertToBgra(const RgbConversion& c,
                   const int16_t* y,
                   const int16_t* cb,
                   const int16_t* cr,
                   int count,
                   uint8_t* out) {
  int i = 0;
#if defined(__SSE2__)
  if (HasAvx2()) {
    i = ConvertToBgraAvx2(c, y, cb, cr, count, out);
  }
  const SimdRgbConversion simd = MakeSimdRgbConversion(c);
  for (; i + 8 <= count; i += 8) {
    ConvertBgra8(simd, Load(y + i), Load(cb + i), Load(cr + i), out + 4 * i);
  }
#endif
  for (; i < count; ++i) {
    for (int channel = 0; channel < 3; ++channel) {
      // Channels count R, G, B while memory runs B, G, R, so channel 0 goes to byte 2 and channel
      // 2 to byte 0.
      out[4 * i + 2 - channel] = RgbChannel(c, channel, y[i], cb[i], cr[i]);
    }
    out[4 * i + 3] = 255;
  }
}
