/*
 * Shows a window and reads its pixels back, and paints NV12 test pictures whose samples are
 * computed from RGB colours. ShowWindow creates the application first, because Qt needs one before
 * any window exists; GrabWindow relies on that having happened. PaintQuadrants gets each sample
 * from RgbToYcbcr, and Near compares a pixel read back with the colour expected.
 */
#include "gl_test_support.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "video/gl/video_surface_gl.h"
#include "video/gl/video_window.h"

namespace gltest {

void EnsureApplication() {
  if (QGuiApplication::instance()) {
    return;
  }
  // QGuiApplication keeps references to argc and argv, so they must outlive this call; hence the
  // statics.
  static int argc = 1;
  static char name[] = "gl_tests";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

std::unique_ptr<VideoWindow> ShowWindow(int width, int height) {
  EnsureApplication();
  auto window = std::make_unique<VideoWindow>();
  window->resize(width, height);
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get(), 5000)) {
    return nullptr;
  }
  // Let the resize and expose reach the window's published size.
  QTest::qWait(50);
  return window;
}

QImage GrabWindow(VideoWindow* window) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(window->winId())
      .toImage()
      .convertToFormat(QImage::Format_RGBA8888);
}

// A matrix other than BT709 or BT2020 gets the BT.601 weights. Pure red in limited range then
// gives Y = 16 + 219 x 0.299 = 81, Cb = 90 and Cr = 240.
void RgbToYcbcr(Rgb rgb,
                talvor::video::ColorRange range,
                talvor::video::ColorMatrix matrix,
                int* y,
                int* cb,
                int* cr) {
  double kr = 0.299;
  double kb = 0.114;
  if (matrix == talvor::video::ColorMatrix::BT709) {
    kr = 0.2126;
    kb = 0.0722;
  } else if (matrix == talvor::video::ColorMatrix::BT2020) {
    kr = 0.2627;
    kb = 0.0593;
  }
  const double r = rgb.r / 255.0;
  const double g = rgb.g / 255.0;
  const double b = rgb.b / 255.0;
  const double luma = kr * r + (1 - kr - kb) * g + kb * b;
  // The divisors scale both differences to -0.5..0.5: pure blue gives (1 - kb) / (2 * (1 - kb)) =
  // 0.5.
  const double blue_difference = (b - luma) / (2 * (1 - kb));
  const double red_difference = (r - luma) / (2 * (1 - kr));
  // Clamping matters in full range, where pure blue gives Cb = 128 + 127.5, which rounds to 256
  // and would wrap to 0 in a byte.
  auto clamp8 = [](double value) {
    return static_cast<int>(std::clamp(std::lround(value), 0L, 255L));
  };
  if (range == talvor::video::ColorRange::Full) {
    *y = clamp8(255 * luma);
    *cb = clamp8(128 + 255 * blue_difference);
    *cr = clamp8(128 + 255 * red_difference);
  } else {
    *y = clamp8(16 + 219 * luma);
    *cb = clamp8(128 + 224 * blue_difference);
    *cr = clamp8(128 + 224 * red_difference);
  }
}

Nv12Picture PaintQuadrants(int width,
                           int height,
                           int padding,
                           const Rgb quadrants[4],
                           talvor::video::ColorRange range,
                           talvor::video::ColorMatrix matrix) {
  Nv12Picture picture;
  picture.width = width;
  picture.height = height;
  // Rounded up so that an odd last column or row still has chroma: a width of 5 needs 3 pairs, 6
  // bytes before padding.
  const int chroma_width = (width + 1) / 2;
  const int chroma_height = (height + 1) / 2;
  picture.luma_stride = width + padding;
  picture.chroma_stride = chroma_width * 2 + padding;
  picture.luma.assign(static_cast<size_t>(picture.luma_stride) * height, 0xff);
  picture.chroma.assign(static_cast<size_t>(picture.chroma_stride) * chroma_height, 0xff);
  // Takes the size of the plane being painted, so it serves luma and chroma alike. The colour
  // edges of both planes coincide when width and height are multiples of four.
  auto quadrant_of = [&](int x, int y, int w, int h) {
    return (y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1);
  };
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      int y = 0;
      int cb = 0;
      int cr = 0;
      RgbToYcbcr(quadrants[quadrant_of(column, row, width, height)], range, matrix, &y, &cb, &cr);
      picture.luma[static_cast<size_t>(row) * picture.luma_stride + column] =
          static_cast<uint8_t>(y);
    }
  }
  for (int row = 0; row < chroma_height; ++row) {
    for (int column = 0; column < chroma_width; ++column) {
      int y = 0;
      int cb = 0;
      int cr = 0;
      RgbToYcbcr(quadrants[quadrant_of(column, row, chroma_width, chroma_height)], range, matrix,
                 &y, &cb, &cr);
      uint8_t* pair =
          &picture.chroma[static_cast<size_t>(row) * picture.chroma_stride + column * 2];
      pair[0] = static_cast<uint8_t>(cb);
      pair[1] = static_cast<uint8_t>(cr);
    }
  }
  return picture;
}

// An OpenGL context is current per thread, so the release has to run on the thread that drew.
// Joining before returning keeps the captured references valid.
void OnDrawingThread(VideoSurfaceGL* surface, const std::function<void()>& draw) {
  std::thread thread([&] {
    draw();
    surface->ReleaseThread();
  });
  thread.join();
}

// The limit is inclusive, so a tolerance of 0 asks for an exact match; alpha is not compared.
bool Near(QRgb pixel, Rgb expected, int tolerance) {
  return std::abs(qRed(pixel) - expected.r) <= tolerance &&
         std::abs(qGreen(pixel) - expected.g) <= tolerance &&
         std::abs(qBlue(pixel) - expected.b) <= tolerance;
}

}  // namespace gltest
