// The picture-number barcode of the benchmark clips: a strip across the top
// of each picture cut into kBarcodeBlocks equal blocks, block i white when
// bit i of the number is set (least significant bit left).

#ifndef BENCH_SCREEN_BARCODE_H_
#define BENCH_SCREEN_BARCODE_H_

#include <cstddef>
#include <cstdint>
#include <optional>

namespace bench {

inline constexpr int kBarcodeBlocks = 16;

// Reads the number from one row of pixels through the strip: `luma(x)` is
// the brightness (0..255) of pixel x of `width`. Each block is sampled at its
// centre; nullopt when any sample is neither clearly dark nor clearly light
// (no picture there, or a blend of two).
template <typename Luma>
std::optional<uint32_t> ReadBarcode(int width, Luma luma);

// The brightness of an X ZPixmap pixel in 24-bit TrueColor (green weighs most).
int PixelLuma(uint32_t pixel);

// Definitions.
inline bool ClearlyDark(int luma) {
  return luma < 80;
}
inline bool ClearlyLight(int luma) {
  return luma > 175;
}

template <typename Luma>
std::optional<uint32_t> ReadBarcode(int width, Luma luma) {
  uint32_t value = 0;
  for (int block = 0; block < kBarcodeBlocks; ++block) {
    const int x = (2 * block + 1) * width / (2 * kBarcodeBlocks);
    const int level = luma(x);
    if (ClearlyLight(level)) {
      value |= uint32_t{1} << block;
    } else if (!ClearlyDark(level)) {
      return std::nullopt;
    }
  }
  return value;
}

}  // namespace bench

#endif  // BENCH_SCREEN_BARCODE_H_
