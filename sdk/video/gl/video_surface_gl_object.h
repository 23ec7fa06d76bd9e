// VideoSurfaceGLObject: owns the OpenGL context, program, buffers and textures
// that present NV12 pictures into a VideoWindow, and does the drawing.
//
// Threads and call order:
// - Main thread, before the video render starts: setWindow, then initGLWindow
//   (once); setOnStatsListener, setReady, abortDisplayLink at any time.
// - The video render thread (the drawing thread): createTexture, deleteTexture,
//   setViewports, setDrawableSize, setVideoWidth, update, render; releaseThread
//   as its last call before it ends.
// - The thread that stops the render, after the drawing thread has ended:
//   restore, deleteTexture.
// The GL context is created on the first drawing thread that needs it, used
// only there and destroyed there by releaseThread, so no GL call is ever made
// outside the thread that owns the context. restore builds a short-lived
// context of its own on its calling thread.

#ifndef SDK_VIDEO_GL_VIDEO_SURFACE_GL_OBJECT_H_
#define SDK_VIDEO_GL_VIDEO_SURFACE_GL_OBJECT_H_

#include <QPointer>
#include <QSurfaceFormat>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "video/half_size_rgb.h"
#include "video/video_surface.h"

class SurfaceGLReceiver;
class VideoWindow;

class VideoSurfaceGLObject {
 public:
  // `receiver` answers the orientation questions; not owned, outlives this.
  explicit VideoSurfaceGLObject(SurfaceGLReceiver* receiver);
  ~VideoSurfaceGLObject();

  VideoSurfaceGLObject(const VideoSurfaceGLObject&) = delete;
  VideoSurfaceGLObject& operator=(const VideoSurfaceGLObject&) = delete;

  // Main thread. The window is not owned; it must outlive the drawing.
  void setWindow(VideoWindow* window);
  // Checks that OpenGL can be used from the render thread with this window and
  // that the shaders compile and link. False makes the view's creation fail.
  bool initGLWindow();
  // Held for the player glue; nothing is sent to it.
  void setOnStatsListener(void* listener) { listener_ = listener; }
  void setReady(bool ready) { ready_ = ready; }
  // Drawing is not tied to a display link here: nothing to abort.
  void abortDisplayLink() {}

  // Drawing thread.
  // Sizes the textures for setVideoWidth's picture. The GL objects themselves
  // are made on the next update or render once the context can be made current
  // (a window that is not yet on screen has no surface to bind to).
  bool createTexture();
  void deleteTexture();
  void setViewports(int x, int y, int width, int height);
  // Size of the drawable in device pixels when the window does not publish one.
  void setDrawableSize(int width, int height);
  void setVideoWidth(int width, int height);
  // Orientation is asked of the receiver per picture; these store nothing.
  void setRotate(int /*rotate*/) {}
  void setMirrored(int /*mirrored*/) {}
  void setColorSpace(talvor::video::ColorRange range, talvor::video::ColorMatrix matrix);
  // Uploads one NV12 picture. A stride of 0 means rows of exactly the width.
  // A picture the view shows at half its size or less is converted to RGB
  // at half size on the way (after the view's size at the last render).
  void update(const uint8_t* y, int y_stride, const uint8_t* uv, int uv_stride);
  // Clears to black, draws the picture in the viewport and presents without
  // waiting for the display. False when nothing could be presented.
  bool render();
  void releaseThread();

  // Stopping thread, drawing thread ended: presents an all-black picture and
  // waits until it has been drawn.
  void restore();

  bool ready() const { return ready_; }

 private:
  struct GLState;

  bool MakeCurrent();
  bool BuildProgram(GLState* gl);
  void EnsureTextures(GLState* gl);
  // Gives the bound texture `filter` unless it already has it.
  void SetFilter(GLState* gl, int texture, int filter);
  void DeleteGLTextures(GLState* gl);
  void DestroyGLState();
  void DrawableSize(int* width, int* height) const;
  void destroy();

  SurfaceGLReceiver* const receiver_;
  void* listener_ = nullptr;
  std::atomic<bool> ready_{false};

  // Set on the main thread before the drawing thread starts. Drawing stops
  // before the window goes (VideoWindow's surface destroyed callback); the
  // guard lets a later restore or render find it gone instead of dangling.
  QPointer<VideoWindow> window_;
  QSurfaceFormat format_;

  // Logical state: what the textures and the viewport should be. Written on
  // the drawing thread (and by deleteTexture on the stopping thread once the
  // drawing thread has ended); atomics so either may read it.
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  std::atomic<bool> textures_wanted_{false};
  std::atomic<uint32_t> texture_generation_{0};
  std::atomic<int> viewport_x_{0};
  std::atomic<int> viewport_y_{0};
  std::atomic<int> viewport_width_{0};
  std::atomic<int> viewport_height_{0};
  std::atomic<int> drawable_width_{0};
  std::atomic<int> drawable_height_{0};
  talvor::video::ColorRange color_range_ = talvor::video::ColorRange::Limited;   // Drawing thread.
  talvor::video::ColorMatrix color_matrix_ = talvor::video::ColorMatrix::BT601;  // Drawing thread.

  // The GL objects, owned by `gl_thread_` and touched only there.
  std::unique_ptr<GLState> gl_;
  std::thread::id gl_thread_;
  HalfSizeRgb half_rgb_;  // Drawing thread: the picture shown at half its size or less.
};

#endif  // SDK_VIDEO_GL_VIDEO_SURFACE_GL_OBJECT_H_
