// The YCbCr to RGB conversion the nv12 fragment shader applies, worked out on
// the CPU once per picture format: rgb = matrix * (yuv - offset), with the
// samples normalised to 0..1 as the textures deliver them.

#ifndef SDK_VIDEO_GL_YUV_TO_RGB_H_
#define SDK_VIDEO_GL_YUV_TO_RGB_H_

#include <array>

#include "video/video_surface.h"

struct YuvToRgb {
  std::array<float, 3> offset;
  // Column-major, as glUniformMatrix3fv takes it without transposing.
  std::array<float, 9> matrix;
};

YuvToRgb MakeYuvToRgb(talvor::video::ColorRange range, talvor::video::ColorMatrix matrix);

#endif  // SDK_VIDEO_GL_YUV_TO_RGB_H_
