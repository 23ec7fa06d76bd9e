#include "barcode.h"

#include <gtest/gtest.h>

#include <vector>

namespace bench {
namespace {

// A row as a scaled picture would show it: block edges blurred over two
// pixels, which the centre samples must not see.
std::vector<int> Row(uint32_t value, int width) {
  std::vector<int> row(width);
  for (int x = 0; x < width; ++x) {
    const int block = x * kBarcodeBlocks / width;
    const bool edge = (x + 1) * kBarcodeBlocks / width != block || x * kBarcodeBlocks % width == 0;
    row[x] = edge ? 128 : ((value >> block) & 1) != 0 ? 235 : 16;
  }
  return row;
}

TEST(BarcodeTest, ReadsNumbersAtEveryWidth) {
  for (const int width : {960, 1280, 1920, 641}) {
    for (const uint32_t value : {0u, 1u, 0x8000u, 12345u, 0xFFFFu}) {
      const std::vector<int> row = Row(value, width);
      EXPECT_EQ(ReadBarcode(width, [&](int x) { return row[x]; }), value) << width;
    }
  }
}

TEST(BarcodeTest, RefusesARowThatIsNoBarcode) {
  const int width = 960;
  std::vector<int> grey(width, 128);
  EXPECT_EQ(ReadBarcode(width, [&](int x) { return grey[x]; }), std::nullopt);
  std::vector<int> half = Row(7, width);
  half[(2 * 3 + 1) * width / (2 * kBarcodeBlocks)] = 120;  // One sample blended.
  EXPECT_EQ(ReadBarcode(width, [&](int x) { return half[x]; }), std::nullopt);
}

TEST(BarcodeTest, LumaOfTrueColorPixels) {
  EXPECT_EQ(PixelLuma(0xFFFFFF), 255);
  EXPECT_EQ(PixelLuma(0x000000), 0);
  EXPECT_TRUE(ClearlyLight(PixelLuma(0xEBEBEB)));
  EXPECT_TRUE(ClearlyDark(PixelLuma(0x101010)));
}

}  // namespace
}  // namespace bench
