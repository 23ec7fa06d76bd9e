/*
 * Works out which source samples each output of a resize reads and with what fixed-point weights.
 * MakeScaleTaps lays a triangular filter over the source, folds what falls beyond the ends onto
 * the edge samples and scales each output's weights to add up to kOne. It then pads the outputs to
 * whole groups, and MakeWindowShuffles adds byte shuffles where the samples lie close enough.
 */
#include "video/scale_taps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kOne = 1 << kScaleTapBits;

constexpr int kWindow = 8;  // Samples: 16 bytes.

void MakeWindowShuffles(ScaleTaps* taps) {
  const int group = ScaleTaps::kScaleGroup;
  std::vector<uint8_t> shuffles(static_cast<size_t>(taps->padded_outputs()) * 4);
  for (int i = 0; i < taps->padded_outputs(); ++i) {
    const int half_first = taps->first[static_cast<size_t>(i - i % (group / 2))];
    const int offset = taps->first[static_cast<size_t>(i)] - half_first;
    // Offset 6 is the last that fits, taking bytes 12-15. A step of 2 gives offsets 0, 2, 4, 6 and
    // passes; a step of 3 reaches 9, and window_shuffles stays empty for the whole row.
    if (offset + 1 >= kWindow) {
      return;
    }
    for (int byte = 0; byte < 4; ++byte) {
      shuffles[static_cast<size_t>(i) * 4 + byte] = static_cast<uint8_t>(2 * offset + byte);
    }
  }
  taps->window_shuffles = std::move(shuffles);
}

}  // namespace

ScaleTaps MakeScaleTaps(int samples, double extent, int outputs) {
  ScaleTaps taps;
  if (samples <= 0 || outputs <= 0) {
    return taps;
  }
  const double step = extent / outputs;  // Source samples per output sample.
  const double radius = std::max(1.0, step);
  const int padded =
      (outputs + ScaleTaps::kScaleGroup - 1) / ScaleTaps::kScaleGroup * ScaleTaps::kScaleGroup;
  // The weights of each output sample by source sample, edges folded in:
  // output i's from spans[starts[i]] to spans[starts[i + 1]], all in one
  // buffer, as the taps are made while the first picture waits.
  std::vector<double> spans;
  std::vector<size_t> starts(static_cast<size_t>(outputs) + 1, 0);
  taps.first.reserve(static_cast<size_t>(padded));
  int widest = 1;
  for (int i = 0; i < outputs; ++i) {
    // Halving four samples, output 0 has centre 0.5 and radius 2: sources -1 to 2 weigh 0.25,
    // 0.75, 0.75, 0.25, and folding -1 onto 0 leaves 1, 0.75, 0.25.
    const double centre = (i + 0.5) * step - 0.5;
    const int low = static_cast<int>(std::floor(centre - radius)) + 1;
    const int high = static_cast<int>(std::ceil(centre + radius)) - 1;
    const int first = std::clamp(low, 0, samples - 1);
    const int last = std::clamp(high, 0, samples - 1);
    const size_t start = spans.size();
    spans.resize(start + static_cast<size_t>(last - first) + 1, 0.0);
    for (int source = low; source <= high; ++source) {
      const double weight = 1.0 - std::abs(source - centre) / radius;
      if (weight > 0) {
        spans[start + static_cast<size_t>(std::clamp(source, 0, samples - 1) - first)] += weight;
      }
    }
    starts[static_cast<size_t>(i) + 1] = spans.size();
    taps.first.push_back(first);
    widest = std::max(widest, last - first + 1);
  }
  taps.count = (widest + 1) / 2 * 2;
  taps.outputs = outputs;
  // Padding outputs repeat the last start and keep zero weights, so they read no new samples and
  // come out as 0.
  taps.first.resize(static_cast<size_t>(padded), taps.first.back());
  taps.weights.assign(static_cast<size_t>(padded) * taps.count, 0);
  std::vector<int> fixed(static_cast<size_t>(widest));
  for (int i = 0; i < outputs; ++i) {
    const double* span = spans.data() + starts[static_cast<size_t>(i)];
    const size_t size = starts[static_cast<size_t>(i) + 1] - starts[static_cast<size_t>(i)];
    double total = 0;
    for (size_t k = 0; k < size; ++k) {
      total += span[k];
    }
    int sum = 0;
    size_t heaviest = 0;
    for (size_t k = 0; k < size; ++k) {
      // Rounding can miss the total: three equal weights add up to one more or less than kOne.
      fixed[k] = static_cast<int>(std::lround(span[k] / total * kOne));
      sum += fixed[k];
      if (span[k] > span[heaviest]) {
        heaviest = k;
      }
    }
    // The rounding's remainder on the heaviest tap: the sum is exactly one.
    fixed[heaviest] += kOne - sum;
    for (size_t k = 0; k < size; ++k) {
      taps.weights[taps.index(i, static_cast<int>(k))] = static_cast<int16_t>(fixed[k]);
    }
  }
  MakeWindowShuffles(&taps);
  return taps;
}
