#include "video/half_size_rgb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/planar_chroma.h"

namespace {

struct Conversion {
  const char* name;
  float offset[3];
  float matrix[9];  // Column-major: columns Y, Cb, Cr; rows R, G, B.
};

// Limited-range BT.601, and limited-range BT.2020 for the largest
// coefficient (Cb to B, about 2.14).
const Conversion kConversions[] = {
    {"bt601_limited",
     {16 / 255.0f, 128 / 255.0f, 128 / 255.0f},
     {1.1644f, 1.1644f, 1.1644f, 0.0f, -0.3918f, 2.0172f, 1.5960f, -0.8130f, 0.0f}},
    {"bt2020_limited",
     {16 / 255.0f, 128 / 255.0f, 128 / 255.0f},
     {1.1644f, 1.1644f, 1.1644f, 0.0f, -0.1873f, 2.1418f, 1.6787f, -0.6504f, 0.0f}},
};

// What the conversion gives in real numbers for one pixel of the half-size
// picture: the block's exact mean luma and its chroma pair.
int Expected(const Conversion& c, int channel, double luma, int cb, int cr) {
  const double yuv[3] = {luma / 255.0, cb / 255.0, cr / 255.0};
  double value = 0;
  for (int i = 0; i < 3; ++i) {
    value += c.matrix[i * 3 + channel] * (yuv[i] - c.offset[i]);
  }
  return std::clamp(static_cast<int>(std::lround(value * 255.0)), 0, 255);
}

// Widths around the eight-pixel vector step, padded rows, a picture that
// grows, bands of two rows and of the one left, samples over the whole
// byte range, so that channels clamp at both ends, and the chroma
// interleaved or in two planes: every pixel is within the rounding of the
// real conversion.
TEST(HalfSizeRgbTest, EveryPixelIsTheConvertedMeanOfItsBlock) {
  constexpr int kBandRows = 2;
  for (const Conversion& c : kConversions) {
    for (const bool planar : {false, true}) {
      HalfSizeRgb rgb;
      for (int width : {2, 14, 16, 18, 32, 34, 1922}) {
        const int height = 6;
        const int y_stride = width + 7;
        const int uv_stride = width + 3;
        std::vector<uint8_t> y(static_cast<size_t>(y_stride) * height, 0xEE);
        std::vector<uint8_t> uv(static_cast<size_t>(uv_stride) * height / 2, 0xEE);
        for (int row = 0; row < height; ++row) {
          for (int x = 0; x < width; ++x) {
            y[row * y_stride + x] = static_cast<uint8_t>((x * 37 + row * 101) % 256);
          }
        }
        for (int row = 0; row < height / 2; ++row) {
          for (int x = 0; x < width; ++x) {
            uv[row * uv_stride + x] = static_cast<uint8_t>((x * 53 + row * 29 + 7) % 256);
          }
        }
        // The same samples as two planes, their rows padded differently.
        const test_support::PlanarChroma split =
            test_support::SplitChroma(uv.data(), uv_stride, width / 2, height / 2, 5, 0xEE);
        const PicturePlanes picture =
            planar
                ? PicturePlanes{y.data(), y_stride, split.cb.data(), split.cr.data(), split.stride}
                : PicturePlanes{y.data(), y_stride, uv.data(), nullptr, uv_stride};
        for (int first = 0; first < height / 2; first += kBandRows) {
          const int rows = std::min(kBandRows, height / 2 - first);
          const uint8_t* out = rgb.Convert(picture, width, first, rows, c.offset, c.matrix);
          ASSERT_GE(rgb.stride(), 4 * (width / 2));
          EXPECT_EQ(rgb.stride() % 64, 0);
          for (int row = first; row < first + rows; ++row) {
            for (int x = 0; x < width / 2; ++x) {
              const uint8_t* block = &y[2 * row * y_stride + 2 * x];
              const double luma =
                  (block[0] + block[1] + block[y_stride] + block[y_stride + 1]) / 4.0;
              const int cb = uv[row * uv_stride + 2 * x];
              const int cr = uv[row * uv_stride + 2 * x + 1];
              const uint8_t* pixel = out + (row - first) * rgb.stride() + 4 * x;
              for (int channel = 0; channel < 3; ++channel) {
                // Bytes B, G, R, A.
                ASSERT_LE(std::abs(pixel[2 - channel] - Expected(c, channel, luma, cb, cr)), 2)
                    << c.name << (planar ? " planar" : " interleaved") << " width " << width
                    << " at " << x << "," << row << " channel " << channel;
              }
              ASSERT_EQ(pixel[3], 255);
            }
          }
        }
      }
    }
  }
}

}  // namespace
