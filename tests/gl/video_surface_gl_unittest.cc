// The OpenGL presenter drawing into a real window under Xvfb: orientation,
// mirroring, the display rectangle, colour conversion, padded rows, blanking.
// Pictures are painted in NV12 from known RGB quadrants; what was drawn is
// read back on the drawing thread before it is presented.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "gl_test_support.h"
#include "support/planar_chroma.h"
#include "support/wait_until.h"
#include "video/gl/video_surface_gl.h"
#include "video/gl/video_window.h"

namespace {

using gltest::Rgb;
using talvor::video::ColorMatrix;
using talvor::video::ColorRange;

constexpr int kClientWidth = 320;
constexpr int kClientHeight = 240;
constexpr int kPictureWidth = 64;
constexpr int kPictureHeight = 32;
constexpr int kTolerance = 6;
constexpr Rgb kBlack = {0, 0, 0};
const Rgb kQuadrants[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

struct Rect {
  int x, y, width, height;
};

class PresenterTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = gltest::ShowWindow(kClientWidth, kClientHeight);
    ASSERT_TRUE(window_) << "the window was not exposed";
    surface_ = std::make_unique<VideoSurfaceGL>();
    surface_->SetWindow(window_.get());
    ASSERT_TRUE(surface_->InitGLWindow());
    surface_->set_client_width(kClientWidth);
    surface_->set_client_height(kClientHeight);
  }

  void TearDown() override {
    surface_.reset();
    window_.reset();
  }

  // Inits the surface for `picture`, uploads it (its chroma as it is, or
  // split into two padded planes when `planar`) and renders once on a
  // drawing thread. Returns what Render returned; `image` gets what the
  // window shows once that thread has ended.
  bool Present(const gltest::Nv12Picture& picture,
               ColorRange range,
               ColorMatrix matrix,
               QImage* image,
               bool planar = false) {
    const test_support::PlanarChroma split =
        planar
            ? test_support::SplitChroma(picture.chroma.data(), picture.chroma_stride,
                                        (picture.width + 1) / 2, (picture.height + 1) / 2, 9, 0xff)
            : test_support::PlanarChroma{};
    surface_->set_video_width(picture.width);
    surface_->set_video_height(picture.height);
    bool rendered = false;
    gltest::OnDrawingThread(surface_.get(), [&] {
      surface_->UnInit();
      if (!surface_->Init()) {
        return;
      }
      surface_->set_color_range(range);
      surface_->set_color_matrix(matrix);
      if (planar) {
        surface_->Update(picture.luma.data(), split.cb.data(), split.cr.data(), picture.luma_stride,
                         split.stride);
      } else {
        surface_->set_plane_strides(picture.luma_stride, picture.chroma_stride);
        surface_->Update(picture.luma.data(), picture.chroma.data());
      }
      rendered = surface_->Render();
    });
    if (image) {
      *image = gltest::GrabWindow(window_.get());
    }
    return rendered;
  }

  void SetOrientation(int orientation, int rotate, int mirror_horizontal, int mirror_vertical) {
    surface_->set_orientation(orientation);
    surface_->set_rotate(rotate);
    surface_->set_mirror_horizontal(mirror_horizontal);
    surface_->set_mirror_vertical(mirror_vertical);
  }

  std::unique_ptr<VideoWindow> window_;
  std::unique_ptr<VideoSurfaceGL> surface_;
};

// Expects the quadrants of `rect` to show `colours` (top-left, top-right,
// bottom-left, bottom-right), black around it, and the picture to reach the
// rectangle's edges.
void ExpectPicture(const QImage& image, const Rect& rect, const Rgb colours[4]) {
  ASSERT_EQ(image.width(), kClientWidth);
  ASSERT_EQ(image.height(), kClientHeight);
  const int quarter_x = rect.width / 4;
  const int quarter_y = rect.height / 4;
  const int centres[4][2] = {
      {rect.x + quarter_x, rect.y + quarter_y},
      {rect.x + 3 * quarter_x, rect.y + quarter_y},
      {rect.x + quarter_x, rect.y + 3 * quarter_y},
      {rect.x + 3 * quarter_x, rect.y + 3 * quarter_y},
  };
  for (int i = 0; i < 4; ++i) {
    const QRgb pixel = image.pixel(centres[i][0], centres[i][1]);
    EXPECT_TRUE(gltest::Near(pixel, colours[i], kTolerance))
        << "quadrant " << i << " at (" << centres[i][0] << ", " << centres[i][1] << ") is "
        << qRed(pixel) << "," << qGreen(pixel) << "," << qBlue(pixel);
  }
  // The corners just inside the rectangle carry the picture, just outside it
  // the black of the letterbox or pillarbox.
  const int right = rect.x + rect.width - 1;
  const int bottom = rect.y + rect.height - 1;
  EXPECT_TRUE(gltest::Near(image.pixel(rect.x + 1, rect.y + 1), colours[0], kTolerance));
  EXPECT_TRUE(gltest::Near(image.pixel(right - 1, bottom - 1), colours[3], kTolerance));
  if (rect.x >= 2) {
    EXPECT_TRUE(gltest::Near(image.pixel(rect.x - 2, rect.y + 1), kBlack, 0));
    EXPECT_TRUE(gltest::Near(image.pixel(right + 2, bottom - 1), kBlack, 0));
    EXPECT_TRUE(gltest::Near(image.pixel(rect.x / 2, kClientHeight / 2), kBlack, 0));
  }
  if (rect.y >= 2) {
    EXPECT_TRUE(gltest::Near(image.pixel(rect.x + 1, rect.y - 2), kBlack, 0));
    EXPECT_TRUE(gltest::Near(image.pixel(right - 1, bottom + 2), kBlack, 0));
    EXPECT_TRUE(gltest::Near(image.pixel(kClientWidth / 2, rect.y / 2), kBlack, 0));
  }
}

// ExpectPicture for the quadrants picture shown turned: quadrant i of the
// rectangle holds kQuadrants[shown[i]].
void ExpectQuadrantsShown(const QImage& image, const Rect& rect, const int shown[4]) {
  const Rgb expected[4] = {kQuadrants[shown[0]], kQuadrants[shown[1]], kQuadrants[shown[2]],
                           kQuadrants[shown[3]]};
  ExpectPicture(image, rect, expected);
}

struct OrientationCase {
  const char* name;
  int orientation;
  int rotate;
  int mirror_horizontal;
  int mirror_vertical;
  int padding;
  // Which picture quadrant (0 top-left, 1 top-right, 2 bottom-left,
  // 3 bottom-right) shows in each quadrant of the display rectangle.
  int shown[4];
  Rect rect;
};

void PrintTo(const OrientationCase& c, std::ostream* os) {
  *os << c.name;
}

// 64x32 in 320x240: (0, 40, 320, 160). Turned by a quarter with the
// orientation flag: 32x64 in 320x240: (100, 0, 120, 240).
const OrientationCase kOrientationCases[] = {
    {"upright", 0, 0, 0, 0, 0, {0, 1, 2, 3}, {0, 40, 320, 160}},
    {"upright_padded_rows", 0, 0, 0, 0, 24, {0, 1, 2, 3}, {0, 40, 320, 160}},
    {"mirroring_ignored_upright", 0, 0, 1, 1, 0, {0, 1, 2, 3}, {0, 40, 320, 160}},
    {"quarter_clockwise", 1, 90, 0, 0, 0, {2, 0, 3, 1}, {100, 0, 120, 240}},
    {"quarter_clockwise_padded", 1, 90, 1, 0, 10, {2, 0, 3, 1}, {100, 0, 120, 240}},
    {"quarter_without_orientation_flag", 0, 90, 0, 0, 0, {2, 0, 3, 1}, {0, 40, 320, 160}},
    {"half_turn", 1, 180, 0, 0, 0, {3, 2, 1, 0}, {0, 40, 320, 160}},
    {"quarter_counter_clockwise", 1, 270, 0, 0, 0, {1, 3, 0, 2}, {100, 0, 120, 240}},
    {"counter_clockwise_mirrored", 1, 270, 1, 0, 0, {3, 1, 2, 0}, {100, 0, 120, 240}},
    {"counter_clockwise_both_mirrors", 1, 270, 1, 1, 0, {1, 3, 0, 2}, {100, 0, 120, 240}},
};

class OrientationTest : public PresenterTest,
                        public testing::WithParamInterface<OrientationCase> {};

TEST_P(OrientationTest, DrawsPictureTurnedInDisplayRectangle) {
  const OrientationCase& c = GetParam();
  SetOrientation(c.orientation, c.rotate, c.mirror_horizontal, c.mirror_vertical);
  const gltest::Nv12Picture picture =
      gltest::PaintQuadrants(kPictureWidth, kPictureHeight, c.padding, kQuadrants,
                             ColorRange::Limited, ColorMatrix::BT601);
  QImage image;
  ASSERT_TRUE(Present(picture, ColorRange::Limited, ColorMatrix::BT601, &image));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(surface_->display_x(), c.rect.x);
  EXPECT_EQ(surface_->display_y(), c.rect.y);
  EXPECT_EQ(surface_->display_width(), c.rect.width);
  EXPECT_EQ(surface_->display_height(), c.rect.height);
  ExpectQuadrantsShown(image, c.rect, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         OrientationTest,
                         testing::ValuesIn(kOrientationCases),
                         [](const testing::TestParamInfo<OrientationCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PresenterTest, CounterClockwiseWithVerticalMirrorAlonePresentsNothing) {
  SetOrientation(1, 270, 0, 1);
  const gltest::Nv12Picture picture = gltest::PaintQuadrants(
      kPictureWidth, kPictureHeight, 0, kQuadrants, ColorRange::Limited, ColorMatrix::BT601);
  QImage image;
  EXPECT_FALSE(Present(picture, ColorRange::Limited, ColorMatrix::BT601, &image));
  ASSERT_EQ(image.width(), kClientWidth);
  for (int y = 0; y < image.height(); y += 5) {
    for (int x = 0; x < image.width(); x += 5) {
      for (const Rgb& quadrant : kQuadrants) {
        ASSERT_FALSE(gltest::Near(image.pixel(x, y), quadrant, kTolerance))
            << "a picture was presented: " << x << "," << y;
      }
    }
  }
}

TEST_F(PresenterTest, AngleWithoutTablesPresentsBlack) {
  SetOrientation(1, 45, 0, 0);
  const gltest::Nv12Picture picture = gltest::PaintQuadrants(
      kPictureWidth, kPictureHeight, 0, kQuadrants, ColorRange::Limited, ColorMatrix::BT601);
  QImage image;
  ASSERT_TRUE(Present(picture, ColorRange::Limited, ColorMatrix::BT601, &image));
  ASSERT_FALSE(image.isNull());
  for (int y = 0; y < image.height(); y += 7) {
    for (int x = 0; x < image.width(); x += 7) {
      ASSERT_TRUE(gltest::Near(image.pixel(x, y), kBlack, 0)) << x << "," << y;
    }
  }
}

struct ColourCase {
  const char* name;
  ColorRange range;
  ColorMatrix matrix;
  Rgb quadrants[4];
};

const ColourCase kColourCases[] = {
    {"limited_bt601_primaries",
     ColorRange::Limited,
     ColorMatrix::BT601,
     {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}},
    {"limited_bt709_secondaries",
     ColorRange::Limited,
     ColorMatrix::BT709,
     {{255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {0, 0, 0}}},
    {"full_bt601_greys",
     ColorRange::Full,
     ColorMatrix::BT601,
     {{128, 128, 128}, {255, 255, 255}, {0, 0, 0}, {64, 64, 64}}},
    {"full_bt709_primaries",
     ColorRange::Full,
     ColorMatrix::BT709,
     {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {250, 250, 250}}},
    {"limited_bt2020_mixed",
     ColorRange::Limited,
     ColorMatrix::BT2020,
     {{255, 128, 0}, {0, 128, 255}, {128, 0, 255}, {16, 200, 100}}},
};

void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << c.name;
}

class ColourTest : public PresenterTest, public testing::WithParamInterface<ColourCase> {};

// Enlarged, the planes are converted as they are sampled; at half size the
// picture is converted before it is drawn. Both give the stream's colours,
// from interleaved chroma and from padded Cb and Cr planes alike (a swapped
// or misread plane shows as wrong colours). Three times enlarged, the
// planar chroma is interleaved in more than one band.
TEST_P(ColourTest, ConvertsWithStreamRangeAndMatrix) {
  const ColourCase& c = GetParam();
  SetOrientation(0, 0, 0, 0);
  for (const bool planar : {false, true}) {
    for (const int scale : {1, 3, 10}) {
      SCOPED_TRACE(testing::Message() << (planar ? "planar" : "interleaved") << " x" << scale);
      const gltest::Nv12Picture picture = gltest::PaintQuadrants(
          scale * kPictureWidth, scale * kPictureHeight, 0, c.quadrants, c.range, c.matrix);
      QImage image;
      ASSERT_TRUE(Present(picture, c.range, c.matrix, &image, planar));
      ASSERT_FALSE(image.isNull());
      ExpectPicture(image, {0, 40, 320, 160}, c.quadrants);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         ColourTest,
                         testing::ValuesIn(kColourCases),
                         [](const testing::TestParamInfo<ColourCase>& info) {
                           return std::string(info.param.name);
                         });

struct HalfSizeCase {
  const char* name;
  int width;
  int height;
  int padding;
  int orientation;
  int rotate;
  int shown[4];
  Rect rect;
};

void PrintTo(const HalfSizeCase& c, std::ostream* os) {
  *os << c.name;
}

// Pictures shown smaller, in 320x240: at exactly half their size, at less
// than that, and at a size that is no whole fraction of theirs.
const HalfSizeCase kHalfSizeCases[] = {
    {"exactly_half", 640, 320, 0, 0, 0, {0, 1, 2, 3}, {0, 40, 320, 160}},
    {"two_thirds_padded_rows", 480, 240, 12, 0, 0, {0, 1, 2, 3}, {0, 40, 320, 160}},
    {"two_thirds_turned_counter_clockwise", 240, 480, 0, 1, 270, {1, 3, 0, 2}, {0, 40, 320, 160}},
    {"exactly_half_padded_rows", 640, 320, 24, 0, 0, {0, 1, 2, 3}, {0, 40, 320, 160}},
    {"quarter", 1280, 640, 0, 0, 0, {0, 1, 2, 3}, {0, 40, 320, 160}},
    {"turned_quarter_clockwise", 640, 1280, 0, 1, 90, {2, 0, 3, 1}, {0, 40, 320, 160}},
    {"exactly_half_turned_twice", 640, 320, 0, 1, 180, {3, 2, 1, 0}, {0, 40, 320, 160}},
};

class HalfSizeTest : public PresenterTest, public testing::WithParamInterface<HalfSizeCase> {};

TEST_P(HalfSizeTest, DrawsPictureShrunkInDisplayRectangle) {
  const HalfSizeCase& c = GetParam();
  SetOrientation(c.orientation, c.rotate, 0, 0);
  const gltest::Nv12Picture picture = gltest::PaintQuadrants(
      c.width, c.height, c.padding, kQuadrants, ColorRange::Limited, ColorMatrix::BT601);
  QImage image;
  ASSERT_TRUE(Present(picture, ColorRange::Limited, ColorMatrix::BT601, &image));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(surface_->display_width(), c.rect.width);
  EXPECT_EQ(surface_->display_height(), c.rect.height);
  ExpectQuadrantsShown(image, c.rect, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         HalfSizeTest,
                         testing::ValuesIn(kHalfSizeCases),
                         [](const testing::TestParamInfo<HalfSizeCase>& info) {
                           return std::string(info.param.name);
                         });

struct OneToOneCase {
  const char* name;
  int width;
  int height;
  int rotate;
};

void PrintTo(const OneToOneCase& c, std::ostream* os) {
  *os << c.name;
}

// Pictures whose turned size is the display rectangle's, (0, 40, 320, 160)
// in 320x240.
const OneToOneCase kOneToOneCases[] = {
    {"upright", 320, 160, 0},
    {"quarter_clockwise", 160, 320, 90},
    {"half_turn", 320, 160, 180},
    {"quarter_counter_clockwise", 160, 320, 270},
};

class OneToOneTest : public PresenterTest, public testing::WithParamInterface<OneToOneCase> {};

// A picture shown at its own size keeps every pixel where it belongs: each
// luma sample differs from its neighbours, so a picture drawn a pixel off,
// scaled, blurred or turned the wrong way shows in the grey levels read back.
TEST_P(OneToOneTest, EveryPixelLandsWhereTheTurnPutsIt) {
  const OneToOneCase& c = GetParam();
  SetOrientation(1, c.rotate, 0, 0);
  gltest::Nv12Picture picture;
  picture.width = c.width;
  picture.height = c.height;
  picture.luma_stride = c.width + 8;
  picture.chroma_stride = c.width;
  picture.luma.assign(static_cast<size_t>(picture.luma_stride) * c.height, 0xff);
  const auto luma_at = [](int x, int y) { return 16 + (x * 7 + y * 13) % 220; };
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      picture.luma[y * picture.luma_stride + x] = static_cast<uint8_t>(luma_at(x, y));
    }
  }
  picture.chroma.assign(static_cast<size_t>(c.width) * c.height / 2, 128);
  QImage image;
  ASSERT_TRUE(Present(picture, ColorRange::Full, ColorMatrix::BT709, &image));
  ASSERT_EQ(image.width(), kClientWidth);
  ASSERT_EQ(surface_->display_y(), 40);
  ASSERT_EQ(surface_->display_width(), 320);
  ASSERT_EQ(surface_->display_height(), 160);
  int wrong = 0;
  for (int sy = 0; sy < 160; ++sy) {
    for (int sx = 0; sx < 320; ++sx) {
      // The picture pixel shown at (sx, sy) of the rectangle.
      int x = sx;
      int y = sy;
      switch (c.rotate) {
        case 90:  // The picture's top along the right side.
          x = sy;
          y = c.height - 1 - sx;
          break;
        case 180:
          x = c.width - 1 - sx;
          y = c.height - 1 - sy;
          break;
        case 270:
          x = c.width - 1 - sy;
          y = sx;
          break;
      }
      const int grey = luma_at(x, y);
      const QRgb pixel = image.pixel(sx, 40 + sy);
      if (!gltest::Near(pixel, {grey, grey, grey}, 2) && wrong++ < 5) {
        ADD_FAILURE() << "(" << sx << ", " << sy << ") is " << qRed(pixel) << "," << qGreen(pixel)
                      << "," << qBlue(pixel) << ", not " << grey;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         OneToOneTest,
                         testing::ValuesIn(kOneToOneCases),
                         [](const testing::TestParamInfo<OneToOneCase>& info) {
                           return std::string(info.param.name);
                         });

// Every 2x2 block of a one-pixel black and white checkerboard averages to
// mid grey at exactly half size: no block is drawn from one of its pixels.
TEST_F(PresenterTest, HalfSizeAveragesEveryBlock) {
  SetOrientation(0, 0, 0, 0);
  gltest::Nv12Picture picture;
  picture.width = 640;
  picture.height = 320;
  picture.luma_stride = picture.width;
  picture.chroma_stride = picture.width;
  picture.luma.resize(static_cast<size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      picture.luma[y * picture.width + x] = (x + y) % 2 ? 235 : 16;
    }
  }
  picture.chroma.assign(static_cast<size_t>(picture.width) * picture.height / 2, 128);
  QImage image;
  ASSERT_TRUE(Present(picture, ColorRange::Limited, ColorMatrix::BT601, &image));
  ASSERT_FALSE(image.isNull());
  for (int y = 42; y < 198; y += 3) {
    for (int x = 1; x < 319; x += 3) {
      ASSERT_TRUE(gltest::Near(image.pixel(x, y), {128, 128, 128}, 2))
          << x << "," << y << " is " << qRed(image.pixel(x, y));
    }
  }
}

TEST_F(PresenterTest, LimitedRangeWhiteIsWhiteOnlyWhenReadAsLimited) {
  SetOrientation(0, 0, 0, 0);
  const Rgb white[4] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
  const gltest::Nv12Picture picture = gltest::PaintQuadrants(
      kPictureWidth, kPictureHeight, 0, white, ColorRange::Limited, ColorMatrix::BT601);
  QImage image;
  // Y=235 read as full range is a light grey, not white.
  ASSERT_TRUE(Present(picture, ColorRange::Full, ColorMatrix::BT601, &image));
  const QRgb grey = image.pixel(kClientWidth / 2, kClientHeight / 2);
  EXPECT_TRUE(gltest::Near(grey, {235, 235, 235}, 3)) << qRed(grey);
}

TEST_F(PresenterTest, RestorePresentsBlackAfterDrawingThreadEnded) {
  SetOrientation(0, 0, 0, 0);
  const gltest::Nv12Picture picture = gltest::PaintQuadrants(
      kPictureWidth, kPictureHeight, 0, kQuadrants, ColorRange::Limited, ColorMatrix::BT601);
  ASSERT_TRUE(Present(picture, ColorRange::Limited, ColorMatrix::BT601, nullptr));
  ASSERT_TRUE(surface_->Restore());
  const QImage image = gltest::GrabWindow(window_.get());
  ASSERT_EQ(image.width(), kClientWidth);
  for (int y = 0; y < image.height(); y += 5) {
    for (int x = 0; x < image.width(); x += 5) {
      ASSERT_TRUE(gltest::Near(image.pixel(x, y), kBlack, 0)) << x << "," << y;
    }
  }
}

TEST_F(PresenterTest, PreparedStatePresentsBlackThenDrawsTheFirstPicture) {
  SetOrientation(0, 0, 0, 0);
  // Made on a thread of its own, with no drawing thread yet: the window
  // turns black once it has drawn.
  surface_->Prepare();
  const auto all_black = [&] {
    const QImage black = gltest::GrabWindow(window_.get());
    if (black.width() != kClientWidth) {
      return false;
    }
    for (int y = 0; y < black.height(); y += 5) {
      for (int x = 0; x < black.width(); x += 5) {
        if (!gltest::Near(black.pixel(x, y), kBlack, 0)) {
          return false;
        }
      }
    }
    return true;
  };
  ASSERT_TRUE(test_support::WaitUntil(all_black, std::chrono::seconds(5)))
      << "prepare presented nothing";
  // The drawing thread takes the prepared state over.
  const gltest::Nv12Picture picture = gltest::PaintQuadrants(
      kPictureWidth, kPictureHeight, 0, kQuadrants, ColorRange::Limited, ColorMatrix::BT601);
  QImage image;
  ASSERT_TRUE(Present(picture, ColorRange::Limited, ColorMatrix::BT601, &image));
  ASSERT_FALSE(image.isNull());
  const Rect rect = {surface_->display_x(), surface_->display_y(), surface_->display_width(),
                     surface_->display_height()};
  ExpectPicture(image, rect, kQuadrants);
}

TEST_F(PresenterTest, DestroyedWhilePreparing) {
  surface_->Prepare();
  surface_.reset();  // Waits for the preparing thread; the window outlives it.
}

TEST_F(PresenterTest, NewPictureSizeOnLaterDrawingThreadRebuildsTextures) {
  SetOrientation(0, 0, 0, 0);
  const gltest::Nv12Picture wide = gltest::PaintQuadrants(
      kPictureWidth, kPictureHeight, 0, kQuadrants, ColorRange::Limited, ColorMatrix::BT601);
  ASSERT_TRUE(Present(wide, ColorRange::Limited, ColorMatrix::BT601, nullptr));
  // An odd-sized 4:3 picture on a second thread: 4:3 in 320x240 fills it all.
  const gltest::Nv12Picture odd =
      gltest::PaintQuadrants(65, 49, 3, kQuadrants, ColorRange::Limited, ColorMatrix::BT601);
  QImage image;
  ASSERT_TRUE(Present(odd, ColorRange::Limited, ColorMatrix::BT601, &image));
  ASSERT_FALSE(image.isNull());
  const Rect rect = {surface_->display_x(), surface_->display_y(), surface_->display_width(),
                     surface_->display_height()};
  ExpectPicture(image, rect, kQuadrants);
}

TEST_F(PresenterTest, ResizedClientIsDrawnIntoAtTheNextPicture) {
  SetOrientation(0, 0, 0, 0);
  const gltest::Nv12Picture picture = gltest::PaintQuadrants(
      kPictureWidth, kPictureHeight, 0, kQuadrants, ColorRange::Limited, ColorMatrix::BT601);
  ASSERT_TRUE(Present(picture, ColorRange::Limited, ColorMatrix::BT601, nullptr));
  // The view grows; the render refits before the next picture.
  window_->resize(kClientWidth, kClientHeight + 80);
  QTest::qWait(100);
  ASSERT_EQ(window_->pixel_height(), kClientHeight + 80);
  surface_->set_client_height(kClientHeight + 80);
  bool rendered = false;
  gltest::OnDrawingThread(surface_.get(), [&] {
    surface_->Update(picture.luma.data(), picture.chroma.data());
    surface_->GetViewports(nullptr, nullptr);
    rendered = surface_->Render();
  });
  ASSERT_TRUE(rendered);
  const QImage image = gltest::GrabWindow(window_.get());
  ASSERT_EQ(image.height(), kClientHeight + 80);
  // 64x32 in 320x320: (0, 80, 320, 160).
  EXPECT_EQ(surface_->display_y(), 80);
  const Rgb* q = kQuadrants;
  EXPECT_TRUE(gltest::Near(image.pixel(80, 120), q[0], kTolerance));
  EXPECT_TRUE(gltest::Near(image.pixel(240, 200), q[3], kTolerance));
  EXPECT_TRUE(gltest::Near(image.pixel(160, 78), kBlack, 0));
  EXPECT_TRUE(gltest::Near(image.pixel(160, 241), kBlack, 0));
}

TEST_F(PresenterTest, InitWithoutPictureSizeFails) {
  surface_->set_video_width(0);
  surface_->set_video_height(0);
  bool initialised = true;
  gltest::OnDrawingThread(surface_.get(), [&] { initialised = surface_->Init(); });
  EXPECT_FALSE(initialised);
  EXPECT_FALSE(surface_->init());
}

}  // namespace
