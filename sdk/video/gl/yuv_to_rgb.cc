/*
 * Builds the offset and 3x3 matrix that turn YCbCr into RGB from two luma weights, one pair per
 * colour matrix. The range sets the luma offset and stretches luma and chroma to full scale; the
 * weights fix how much chroma each channel takes.
 */
#include "video/gl/yuv_to_rgb.h"

namespace {

struct LumaWeights {
  double kr;
  double kb;
};

LumaWeights WeightsOf(talvor::video::ColorMatrix matrix) {
  switch (matrix) {
    case talvor::video::ColorMatrix::BT709:
      return {0.2126, 0.0722};
    case talvor::video::ColorMatrix::BT2020:
      return {0.2627, 0.0593};
    case talvor::video::ColorMatrix::BT601:
      break;
  }
  // BT.601 and a value outside the enum both end up here.
  return {0.299, 0.114};
}

}  // namespace

YuvToRgb MakeYuvToRgb(talvor::video::ColorRange range, talvor::video::ColorMatrix matrix) {
  const bool full = range == talvor::video::ColorRange::Full;
  // Limited range: luma 16..235 and chroma 16..240 out of 255 (BT.601/709/2020).
  const double luma_scale = full ? 1.0 : 255.0 / 219.0;
  const double chroma_scale = full ? 1.0 : 255.0 / 224.0;
  const double luma_offset = full ? 0.0 : 16.0 / 255.0;
  // Byte 128 is neutral chroma in either range, so grey pixels get no chroma contribution.
  const double chroma_offset = 128.0 / 255.0;

  const LumaWeights w = WeightsOf(matrix);
  const double kg = 1.0 - w.kr - w.kb;
  const double cr_to_r = 2.0 * (1.0 - w.kr);
  const double cb_to_b = 2.0 * (1.0 - w.kb);
  // Green is what remains of luma once red and blue are taken out. BT.601: -1.772 * 0.114 / 0.587
  // is about -0.344.
  const double cb_to_g = -cb_to_b * w.kb / kg;
  const double cr_to_g = -cr_to_r * w.kr / kg;

  YuvToRgb result;
  result.offset = {static_cast<float>(luma_offset), static_cast<float>(chroma_offset),
                   static_cast<float>(chroma_offset)};
  // Columns: Y, Cb, Cr. Rows: R, G, B.
  const double columns[3][3] = {
      {luma_scale, luma_scale, luma_scale},
      {0.0, cb_to_g * chroma_scale, cb_to_b * chroma_scale},
      {cr_to_r * chroma_scale, cr_to_g * chroma_scale, 0.0},
  };
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) {
      result.matrix[column * 3 + row] = static_cast<float>(columns[column][row]);
    }
  }
  return result;
}
