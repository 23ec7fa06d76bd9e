/*
 * Integer brightness from a packed pixel; the top byte is ignored.
 */
#include "barcode.h"

namespace bench {

int PixelLuma(uint32_t pixel) {
  const int red = (pixel >> 16) & 0xFF;
  const int green = (pixel >> 8) & 0xFF;
  const int blue = pixel & 0xFF;
  // Weights sum to 256, so white gives 255.
  return (red * 77 + green * 150 + blue * 29) >> 8;
}

}  // namespace bench
