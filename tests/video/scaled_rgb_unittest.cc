#include "video/scaled_rgb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "video/gl/yuv_to_rgb.h"

namespace {

using talvor::video::ColorMatrix;
using talvor::video::ColorRange;

// One 4:2:0 picture, its chroma interleaved or in two planes, every row
// padded so that reading past a row's end shows up as wrong pixels.
struct Picture {
  int width = 0;
  int height = 0;
  bool interleaved = false;
  std::vector<uint8_t> y;
  std::vector<uint8_t> cb;  // Or the Cb/Cr pairs.
  std::vector<uint8_t> cr;
  int y_stride = 0;
  int chroma_stride = 0;

  int chroma_width() const { return (width + 1) / 2; }
  int chroma_height() const { return (height + 1) / 2; }
  uint8_t Y(int x, int row) const { return y[row * y_stride + x]; }
  uint8_t Cb(int x, int row) const {
    return interleaved ? cb[row * chroma_stride + 2 * x] : cb[row * chroma_stride + x];
  }
  uint8_t Cr(int x, int row) const {
    return interleaved ? cb[row * chroma_stride + 2 * x + 1] : cr[row * chroma_stride + x];
  }
  PicturePlanes planes() const {
    return {y.data(), y_stride, cb.data(), interleaved ? nullptr : cr.data(), chroma_stride};
  }
};

// `sample(plane, x, row)` gives each sample; plane 0 is Y, 1 Cb, 2 Cr.
template <typename Sample>
Picture MakePicture(int width, int height, bool interleaved, Sample sample) {
  Picture p;
  p.width = width;
  p.height = height;
  p.interleaved = interleaved;
  p.y_stride = width + 13;
  const int cw = p.chroma_width();
  const int ch = p.chroma_height();
  p.chroma_stride = (interleaved ? 2 * cw : cw) + 5;
  p.y.assign(static_cast<size_t>(p.y_stride) * height, 0xEE);
  p.cb.assign(static_cast<size_t>(p.chroma_stride) * ch, 0xEE);
  if (!interleaved) {
    p.cr.assign(p.cb.size(), 0xEE);
  }
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) {
      p.y[row * p.y_stride + x] = sample(0, x, row);
    }
  }
  for (int row = 0; row < ch; ++row) {
    for (int x = 0; x < cw; ++x) {
      if (interleaved) {
        p.cb[row * p.chroma_stride + 2 * x] = sample(1, x, row);
        p.cb[row * p.chroma_stride + 2 * x + 1] = sample(2, x, row);
      } else {
        p.cb[row * p.chroma_stride + x] = sample(1, x, row);
        p.cr[row * p.chroma_stride + x] = sample(2, x, row);
      }
    }
  }
  return p;
}

// The resize in real numbers, written straight from what it should be: a
// triangle over the source samples around the output sample's centre, one
// source sample wide either side or, when shrinking, as wide as one output
// sample; edge samples repeated; the weights normalised.
struct Weights {
  int first = 0;
  std::vector<double> weights;
};

Weights TriangleAt(int output, int outputs, double extent) {
  const double step = extent / outputs;
  const double radius = std::max(1.0, step);
  const double centre = (output + 0.5) * step - 0.5;
  Weights w;
  w.first = static_cast<int>(std::floor(centre - radius));
  double total = 0;
  for (int i = w.first; i <= static_cast<int>(std::ceil(centre + radius)); ++i) {
    const double weight = std::max(0.0, 1.0 - std::abs(i - centre) / radius);
    w.weights.push_back(weight);
    total += weight;
  }
  for (double& weight : w.weights) {
    weight /= total;
  }
  return w;
}

template <typename Sample>
double Resized(Sample sample,
               int samples_x,
               int samples_y,
               const Weights& across,
               const Weights& down) {
  double value = 0;
  for (size_t j = 0; j < down.weights.size(); ++j) {
    const int row = std::clamp(down.first + static_cast<int>(j), 0, samples_y - 1);
    for (size_t i = 0; i < across.weights.size(); ++i) {
      const int x = std::clamp(across.first + static_cast<int>(i), 0, samples_x - 1);
      value += across.weights[i] * down.weights[j] * sample(x, row);
    }
  }
  return value;
}

// The expected B, G, R of every output pixel.
std::vector<int> Reference(const Picture& p, int out_width, int out_height, const YuvToRgb& c) {
  std::vector<int> bgr(static_cast<size_t>(out_width) * out_height * 3);
  const auto y = [&](int x, int row) { return p.Y(x, row); };
  const auto cb = [&](int x, int row) { return p.Cb(x, row); };
  const auto cr = [&](int x, int row) { return p.Cr(x, row); };
  for (int oy = 0; oy < out_height; ++oy) {
    const Weights luma_down = TriangleAt(oy, out_height, p.height);
    const Weights chroma_down = TriangleAt(oy, out_height, p.height / 2.0);
    for (int ox = 0; ox < out_width; ++ox) {
      const Weights luma_across = TriangleAt(ox, out_width, p.width);
      const Weights chroma_across = TriangleAt(ox, out_width, p.width / 2.0);
      const double yuv[3] = {
          Resized(y, p.width, p.height, luma_across, luma_down) / 255.0,
          Resized(cb, p.chroma_width(), p.chroma_height(), chroma_across, chroma_down) / 255.0,
          Resized(cr, p.chroma_width(), p.chroma_height(), chroma_across, chroma_down) / 255.0};
      for (int channel = 0; channel < 3; ++channel) {
        double value = 0;
        for (int i = 0; i < 3; ++i) {
          value += c.matrix[i * 3 + channel] * (yuv[i] - c.offset[i]);
        }
        bgr[(static_cast<size_t>(oy) * out_width + ox) * 3 + (2 - channel)] =
            std::clamp(static_cast<int>(std::lround(value * 255.0)), 0, 255);
      }
    }
  }
  return bgr;
}

struct Case {
  int width, height, out_width, out_height;
  ColorRange range;
  ColorMatrix matrix;
};

// Shrinking by less and by more than two, enlarging, odd sizes of source
// and output, a single output pixel and a single source pixel, widths around
// the eight- and sixteen-sample vector steps; the source samples noise over
// the whole byte range so that every tap shows and channels clamp at both
// ends. One converter takes every case in turn, as a presenter whose window
// and picture change size.
TEST(ScaledRgbTest, EveryPixelIsWithinALevelOfTheRealResize) {
  const Case cases[] = {
      {1280, 720, 960, 540, ColorRange::Limited, ColorMatrix::BT709},
      {640, 360, 960, 540, ColorRange::Limited, ColorMatrix::BT601},
      {1920, 1080, 1280, 720, ColorRange::Full, ColorMatrix::BT709},
      {64, 36, 48, 27, ColorRange::Full, ColorMatrix::BT601},
      {100, 60, 30, 17, ColorRange::Limited, ColorMatrix::BT601},
      {37, 21, 50, 31, ColorRange::Limited, ColorMatrix::BT709},
      {33, 17, 15, 9, ColorRange::Full, ColorMatrix::BT709},
      {16, 16, 1, 1, ColorRange::Limited, ColorMatrix::BT601},
      {1, 1, 5, 3, ColorRange::Full, ColorMatrix::BT601},
      {24, 8, 23, 8, ColorRange::Limited, ColorMatrix::BT709},
  };
  for (const bool interleaved : {true, false}) {
    ScaledRgb rgb;
    for (const Case& c : cases) {
      uint32_t seed = static_cast<uint32_t>(c.width * 31 + c.out_width);
      const Picture p = MakePicture(c.width, c.height, interleaved, [&](int, int, int) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
      });
      const YuvToRgb conversion = MakeYuvToRgb(c.range, c.matrix);
      const uint8_t* out = rgb.Convert(p.planes(), c.width, c.height, c.out_width, c.out_height,
                                       conversion.offset.data(), conversion.matrix.data());
      ASSERT_NE(out, nullptr);
      ASSERT_GE(rgb.stride(), 4 * c.out_width);
      EXPECT_EQ(rgb.stride() % 64, 0);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(out) % 64, 0u);
      const std::vector<int> expected = Reference(p, c.out_width, c.out_height, conversion);
      int worst = 0;
      for (int oy = 0; oy < c.out_height; ++oy) {
        for (int ox = 0; ox < c.out_width; ++ox) {
          const uint8_t* pixel = out + oy * rgb.stride() + 4 * ox;
          for (int channel = 0; channel < 3; ++channel) {
            const int want = expected[(static_cast<size_t>(oy) * c.out_width + ox) * 3 + channel];
            worst = std::max(worst, std::abs(pixel[channel] - want));
          }
          ASSERT_EQ(pixel[3], 255);
        }
      }
      EXPECT_LE(worst, 1) << c.width << "x" << c.height << " to " << c.out_width << "x"
                          << c.out_height << (interleaved ? " interleaved" : " planar");
    }
  }
}

// A flat picture stays exactly flat at any size, to its edges: no ringing,
// no darker or lighter border, and the colour is the plain conversion of
// its samples.
TEST(ScaledRgbTest, AFlatPictureStaysExactlyFlat) {
  const Case cases[] = {
      {1280, 720, 960, 540, ColorRange::Limited, ColorMatrix::BT709},
      {640, 360, 1917, 1079, ColorRange::Limited, ColorMatrix::BT601},
      {1920, 1080, 203, 97, ColorRange::Full, ColorMatrix::BT601},
      {35, 19, 64, 41, ColorRange::Full, ColorMatrix::BT709},
  };
  ScaledRgb rgb;
  for (const Case& c : cases) {
    for (const bool interleaved : {true, false}) {
      const uint8_t samples[3] = {180, 90, 200};
      const Picture p = MakePicture(c.width, c.height, interleaved,
                                    [&](int plane, int, int) { return samples[plane]; });
      const YuvToRgb conversion = MakeYuvToRgb(c.range, c.matrix);
      const uint8_t* out = rgb.Convert(p.planes(), c.width, c.height, c.out_width, c.out_height,
                                       conversion.offset.data(), conversion.matrix.data());
      ASSERT_NE(out, nullptr);
      const std::vector<int> expected = Reference(p, 1, 1, conversion);
      for (int channel = 0; channel < 3; ++channel) {
        EXPECT_LE(std::abs(out[channel] - expected[channel]), 1) << channel;
      }
      for (int oy = 0; oy < c.out_height; ++oy) {
        for (int ox = 0; ox < c.out_width; ++ox) {
          const uint8_t* pixel = out + oy * rgb.stride() + 4 * ox;
          ASSERT_TRUE(std::equal(pixel, pixel + 4, out))
              << c.out_width << "x" << c.out_height << " at " << ox << "," << oy;
        }
      }
    }
  }
}

// Columns of one sample alternating black and white, shrunk by less than
// two, come out as an even grey: the filter widens with the shrink instead
// of sampling the stripes (which would show them, or bands of them). The
// edge columns are left out: the edge sample repeated beyond the picture
// weighs one stripe more there.
TEST(ScaledRgbTest, ShrinkingDoesNotAliasFineDetail) {
  const Picture p = MakePicture(1280, 720, true, [](int plane, int x, int) {
    return static_cast<uint8_t>(plane == 0 ? (x % 2 ? 235 : 16) : 128);
  });
  const YuvToRgb conversion = MakeYuvToRgb(ColorRange::Limited, ColorMatrix::BT709);
  ScaledRgb rgb;
  const uint8_t* out = rgb.Convert(p.planes(), 1280, 720, 700, 400, conversion.offset.data(),
                                   conversion.matrix.data());
  ASSERT_NE(out, nullptr);
  const uint8_t* row = out + 200 * rgb.stride();
  int lowest = 255;
  int highest = 0;
  for (int x = 1; x < 699; ++x) {
    lowest = std::min<int>(lowest, row[4 * x + 1]);
    highest = std::max<int>(highest, row[4 * x + 1]);
  }
  EXPECT_LE(highest - lowest, 32) << lowest << ".." << highest;
}

TEST(ScaledRgbTest, NoPictureOrNoSizeGivesNoPixels) {
  const Picture p = MakePicture(16, 16, true, [](int, int, int) { return uint8_t{128}; });
  const YuvToRgb c = MakeYuvToRgb(ColorRange::Limited, ColorMatrix::BT601);
  ScaledRgb rgb;
  EXPECT_EQ(rgb.Convert({}, 16, 16, 8, 8, c.offset.data(), c.matrix.data()), nullptr);
  EXPECT_EQ(rgb.Convert(p.planes(), 0, 16, 8, 8, c.offset.data(), c.matrix.data()), nullptr);
  EXPECT_EQ(rgb.Convert(p.planes(), 16, 16, 8, 0, c.offset.data(), c.matrix.data()), nullptr);
  EXPECT_NE(rgb.Convert(p.planes(), 16, 16, 8, 8, c.offset.data(), c.matrix.data()), nullptr);
}

}  // namespace
