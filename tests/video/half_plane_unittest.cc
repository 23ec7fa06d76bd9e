#include "video/half_plane.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Widths around the 16-mean vector step, padded source rows, a picture that
// grows, and blocks whose sums need the rounding or reach 4 x 255.
TEST(HalfPlaneTest, EachSampleIsTheRoundedMeanOfItsBlock) {
  HalfPlane half;
  for (int width : {2, 30, 32, 34, 64, 66, 1922}) {
    const int height = 6;
    const int stride = width + 7;
    std::vector<uint8_t> plane(static_cast<size_t>(stride) * height, 0xEE);
    for (int row = 0; row < height; ++row) {
      for (int x = 0; x < width; ++x) {
        plane[row * stride + x] = static_cast<uint8_t>((x * 37 + row * 101) % 256);
      }
    }
    for (int at : {0, 1, stride, stride + 1}) {
      plane[at] = 255;
    }
    const uint8_t* out = half.Halve(plane.data(), stride, width, height);
    ASSERT_GE(half.stride(), width / 2);
    EXPECT_EQ(half.stride() % 64, 0);
    for (int row = 0; row < height / 2; ++row) {
      for (int x = 0; x < width / 2; ++x) {
        const uint8_t* top = &plane[2 * row * stride + 2 * x];
        const int sum = top[0] + top[1] + top[stride] + top[stride + 1];
        ASSERT_EQ(out[row * half.stride() + x], (sum + 2) / 4) << width << " " << row << " " << x;
      }
    }
  }
}

}  // namespace
