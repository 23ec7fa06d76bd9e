// VideoSurfaceGL: the OpenGL presenter. The video render owns it through its
// VideoSurface base and drives Init, UnInit, Update, Render and ReleaseThread
// on the render thread, and Restore on the thread that stops the render. The
// view hands over the window and checks OpenGL once, on the main thread,
// before the render starts: SetWindow, then InitGLWindow.
//
// Hook-up by the view, on the main thread:
//   auto* window = new VideoWindow;                 // embedded with
//   QWidget::createWindowContainer(window, view);   // the view as parent
//   auto surface = std::make_unique<VideoSurfaceGL>();
//   surface->SetWindow(window);
//   if (!surface->InitGLWindow()) { /* the view's creation fails */ }
//   render->set_surface(std::move(surface));        // before Start
//   render->surface()->set_client_width(...);       // device pixels, on every
//   render->surface()->set_client_height(...);      // resize, then GetViewports
//   window->set_surface_destroyed_callback(...);    // stop the render there

#ifndef SDK_VIDEO_GL_VIDEO_SURFACE_GL_H_
#define SDK_VIDEO_GL_VIDEO_SURFACE_GL_H_

#include <memory>

#include "video/gl/surface_gl_receiver.h"
#include "video/gl/video_surface_gl_object.h"
#include "video/video_surface.h"

class VideoWindow;

class VideoSurfaceGL : public VideoSurface, public SurfaceGLReceiver {
 public:
  VideoSurfaceGL();
  ~VideoSurfaceGL() override;

  bool Init() override;
  void UnInit() override;
  bool Restore() override;
  void Update(const unsigned char* y, const unsigned char* uv) override;
  void Update(const unsigned char* y,
              const unsigned char* u,
              const unsigned char* v,
              int luma_stride,
              int chroma_stride) override;
  bool Render() override;
  void Prepare() override;
  void ReleaseThread() override;

  int GetRotate() override { return rotate(); }
  int GetMirrorHorizontal() override { return mirror_horizontal(); }
  int GetMirrorVertical() override { return mirror_vertical(); }

  // Main thread.
  void SetCallback(void* listener);
  void SetWindow(VideoWindow* window);
  bool InitGLWindow();
  void SetReady(bool ready);
  void Abort();

  // The drawing object, for reading pictures back (tests, snapshots).
  VideoSurfaceGLObject* drawing_object() { return drawing_object_.get(); }

 private:
  // Hands the display rectangle and the client's size to the drawing object.
  void PassViewport();

  std::unique_ptr<VideoSurfaceGLObject> drawing_object_;
};

#endif  // SDK_VIDEO_GL_VIDEO_SURFACE_GL_H_
