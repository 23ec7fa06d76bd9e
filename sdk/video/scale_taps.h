// ScaleTaps: the filter that resizes one axis of a picture, worked out once
// for a pair of sizes. Each output sample is a weighted sum of `count`
// consecutive source samples from `first[i]` on; the weights are in fixed
// point (kScaleTapBits fraction bits) and those of one output sample sum to
// exactly 1 << kScaleTapBits, so that a flat picture stays exactly flat.
// The filter is a triangle (bilinear) whose support widens with the shrink,
// so that shrinking does not alias: one source sample either side when
// enlarging, `source / output` samples either side when shrinking.

#ifndef SDK_VIDEO_SCALE_TAPS_H_
#define SDK_VIDEO_SCALE_TAPS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kScaleTapBits = 14;

struct ScaleTaps {
  // Output samples are taken in groups of kScaleGroup, the last group
  // padded with outputs that repeat the last one's first sample and weigh
  // nothing.
  static constexpr int kScaleGroup = 8;

  // Even, the weights past a sample's own taps being 0; the samples read
  // run to at most `count - 1` past the source's last one.
  int count = 0;
  int outputs = 0;
  std::vector<int> first;  // Per output sample, the group's padding included.
  // By group, then by pair of taps: each output of the group's weights for
  // the pair, as SIMD multiplies and adds them.
  std::vector<int16_t> weights;
  // Where every group's outputs lie close enough together (shrinking by
  // less than about 1.7): per group, for each half of four outputs, the
  // byte shuffle that takes each output's pair of taps out of the eight
  // samples from the half's first output's first sample on. Empty otherwise.
  std::vector<uint8_t> window_shuffles;

  int padded_outputs() const { return static_cast<int>(first.size()); }
  int16_t weight(int output, int tap) const { return weights[index(output, tap)]; }
  // Where the weight of `output`'s tap `tap` lies in `weights`.
  size_t index(int output, int tap) const {
    const size_t group = static_cast<size_t>(output / kScaleGroup);
    const size_t pair = static_cast<size_t>(tap / 2);
    return ((group * static_cast<size_t>(count / 2) + pair) * kScaleGroup +
            static_cast<size_t>(output % kScaleGroup)) *
               2 +
           static_cast<size_t>(tap % 2);
  }
};

// Taps from `samples` source samples spanning `extent` units (the picture's
// width or height in its luma samples' units, halved for 4:2:0 chroma, whose
// samples are sited at the centre of each 2x2 block of luma) to `outputs`
// samples spanning the same extent. Sample i of either lies at (i + 0.5)
// units; edge samples are repeated beyond the picture.
ScaleTaps MakeScaleTaps(int samples, double extent, int outputs);

#endif  // SDK_VIDEO_SCALE_TAPS_H_
