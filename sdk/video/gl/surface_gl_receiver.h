// SurfaceGLReceiver: how the drawing object asks its owning surface for the
// picture's orientation, once per drawn picture, on the drawing thread.

#ifndef SDK_VIDEO_GL_SURFACE_GL_RECEIVER_H_
#define SDK_VIDEO_GL_SURFACE_GL_RECEIVER_H_

class SurfaceGLReceiver {
 public:
  virtual ~SurfaceGLReceiver() = default;
  virtual int GetRotate() = 0;
  virtual int GetMirrorHorizontal() = 0;
  virtual int GetMirrorVertical() = 0;
};

#endif  // SDK_VIDEO_GL_SURFACE_GL_RECEIVER_H_
