// Helpers for the presenter tests under Xvfb: a GUI application for the whole
// test program, a shown VideoWindow, pictures painted in YCbCr from known RGB
// colours, and what the window shows, read back from the X server.

#ifndef TESTS_GL_GL_TEST_SUPPORT_H_
#define TESTS_GL_GL_TEST_SUPPORT_H_

#include <QColor>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "video/codec/decoder_impl.h"

class VideoWindow;
class VideoSurfaceGL;

namespace gltest {

// Creates the QGuiApplication once (xcb under Xvfb).
void EnsureApplication();

// A top-level VideoWindow of `width` x `height` device pixels, shown and
// exposed; null when it does not get exposed within a few seconds.
std::unique_ptr<VideoWindow> ShowWindow(int width, int height);

struct Rgb {
  int r, g, b;
};

// 8-bit Y, Cb, Cr of an RGB colour by the standard forward equations.
void RgbToYcbcr(Rgb rgb,
                talvor::video::ColorRange range,
                talvor::video::ColorMatrix matrix,
                int* y,
                int* cb,
                int* cr);

// An NV12 picture with rows padded to the given strides.
struct Nv12Picture {
  int width = 0;
  int height = 0;
  int luma_stride = 0;
  int chroma_stride = 0;
  std::vector<uint8_t> luma;
  std::vector<uint8_t> chroma;
};

// Quadrants: top-left, top-right, bottom-left, bottom-right. Padding bytes are
// 0xff so that a presenter reading them shows it.
Nv12Picture PaintQuadrants(int width,
                           int height,
                           int padding,
                           const Rgb quadrants[4],
                           talvor::video::ColorRange range,
                           talvor::video::ColorMatrix matrix);

// Runs `draw` on a thread of its own (as the video render thread would) and
// then the surface's ReleaseThread there.
void OnDrawingThread(VideoSurfaceGL* surface, const std::function<void()>& draw);

// What the X server shows in `window` now (the pictures presented so far),
// read from the test side as the screen holds it. Main thread.
QImage GrabWindow(VideoWindow* window);

// True when `pixel` is within `tolerance` of `expected` in every channel.
bool Near(QRgb pixel, Rgb expected, int tolerance);

}  // namespace gltest

#endif  // TESTS_GL_GL_TEST_SUPPORT_H_
