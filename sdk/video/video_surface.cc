/*
 * Routes each decoded picture to the presenter's matching Update, and fits the picture into the
 * client area from the sizes and rotation held in the shared atomics.
 */
#include "video/video_surface.h"

#include <algorithm>
#include <cmath>

namespace {

// Nearest integer, ties to even (the default floating-point rounding mode),
// then the lowest bit cleared so that the dimension stays even.
int RoundToEven(double value) {
  return static_cast<int>(std::lrint(value)) & ~1;
}

}  // namespace

void VideoSurface::UpdatePicture(const PicturePlanes& picture) {
  if (picture.interleaved()) {
    // Strides go first: the two-plane Update has no stride arguments and relies on these fields.
    set_plane_strides(picture.luma_stride, picture.chroma_stride);
    Update(picture.luma, picture.cb);
  } else {
    Update(picture.luma, picture.cb, picture.cr, picture.luma_stride, picture.chroma_stride);
  }
}

void VideoSurface::GetViewports(int* out_width, int* out_height) {
  // Each atomic is read once, so a resize midway cannot mix two values of one dimension.
  const int video_width = video_width_;
  const int video_height = video_height_;
  const int client_width = client_width_;
  const int client_height = client_height_;
  const int rotate = rotate_;

  int w = video_width;
  int h = video_height;
  if (orientation_ == 1 && (rotate == 90 || rotate == 270)) {
    std::swap(w, h);
  }
  // Also keeps the division by h below from dividing by zero.
  if (video_width <= 0 || video_height <= 0) {
    display_x_ = 0;
    display_y_ = 0;
    display_width_ = 0;
    display_height_ = 0;
    if (out_width) {
      *out_width = 0;
    }
    if (out_height) {
      *out_height = 0;
    }
    return;
  }

  const float aspect = static_cast<float>(w) / static_cast<float>(h);
  int width = RoundToEven(static_cast<double>(aspect) * client_height);
  int height = client_height;
  // Too wide, so width bounds the fit: 1920x1080 in 800x800 first gives 1422x800, then 800x450 at
  // y 175.
  if (width > client_width) {
    height = RoundToEven(static_cast<float>(client_width) / aspect);
    width = client_width;
  }
  display_x_ = (client_width - width) / 2;
  display_y_ = (client_height - height) / 2;
  // A zero client size still yields a 1x1 rectangle.
  display_width_ = std::max(width, 1);
  display_height_ = std::max(height, 1);
  if (out_width) {
    *out_width = display_width_;
  }
  if (out_height) {
    *out_height = display_height_;
  }
}
