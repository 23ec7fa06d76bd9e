// Splits interleaved Cb/Cr pairs into two planes, as a planar decoder
// leaves them: rows of `chroma_width` samples padded with `padding` bytes of
// `fill`, so that a reader that ignores the stride or swaps the planes reads
// wrong samples.

#ifndef TESTS_SUPPORT_PLANAR_CHROMA_H_
#define TESTS_SUPPORT_PLANAR_CHROMA_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

struct PlanarChroma {
  int stride = 0;
  std::vector<uint8_t> cb;
  std::vector<uint8_t> cr;
};

inline PlanarChroma SplitChroma(const uint8_t* pairs,
                                int pairs_stride,
                                int chroma_width,
                                int chroma_height,
                                int padding,
                                uint8_t fill) {
  PlanarChroma planar;
  planar.stride = chroma_width + padding;
  planar.cb.assign(static_cast<size_t>(planar.stride) * chroma_height, fill);
  planar.cr.assign(planar.cb.size(), fill);
  for (int row = 0; row < chroma_height; ++row) {
    for (int column = 0; column < chroma_width; ++column) {
      const uint8_t* pair = pairs + static_cast<size_t>(row) * pairs_stride + 2 * column;
      const size_t at = static_cast<size_t>(row) * planar.stride + column;
      planar.cb[at] = pair[0];
      planar.cr[at] = pair[1];
    }
  }
  return planar;
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_PLANAR_CHROMA_H_
