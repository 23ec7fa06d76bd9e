/*
 * Runs planes of known samples through one Nv12Chroma and checks that each output row alternates U
 * and V bytes, U first, with a stride that is a multiple of 64.
 */
#include "video/nv12_chroma.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Widths around the 16-sample vector step, and a picture that grows.
TEST(Nv12ChromaTest, InterleavesEveryWidthAndHonoursSourceStrides) {
  Nv12Chroma chroma;
  for (int width : {1, 15, 16, 17, 31, 32, 33, 961}) {
    const int height = 3;
    const int source_stride = width + 5;  // Padded source rows.
    // The filler makes a row step of width instead of the stride give wrong bytes.
    std::vector<uint8_t> u(static_cast<size_t>(source_stride) * height, 0xEE);
    std::vector<uint8_t> v(u.size(), 0xEE);
    for (int row = 0; row < height; ++row) {
      for (int x = 0; x < width; ++x) {
        u[row * source_stride + x] = static_cast<uint8_t>(x + row);
        // Values wrap modulo 256: at x = 960 in row 0, 200 - 960 = -760 becomes 8.
        v[row * source_stride + x] = static_cast<uint8_t>(200 - x - row);
      }
    }
    const uint8_t* uv =
        chroma.Interleave(u.data(), source_stride, v.data(), source_stride, width, height);
    // A shorter stride would make rows overlap, so the test stops before reading them.
    ASSERT_GE(chroma.stride(), 2 * width);
    EXPECT_EQ(chroma.stride() % 64, 0);
    for (int row = 0; row < height; ++row) {
      for (int x = 0; x < width; ++x) {
        ASSERT_EQ(uv[row * chroma.stride() + 2 * x], static_cast<uint8_t>(x + row))
            << width << " " << x;
        ASSERT_EQ(uv[row * chroma.stride() + 2 * x + 1], static_cast<uint8_t>(200 - x - row))
            << width << " " << x;
      }
    }
  }
}

}  // namespace
