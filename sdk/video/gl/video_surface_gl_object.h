// VideoSurfaceGLObject: owns the OpenGL context, program, buffers and textures
// that present 4:2:0 pictures (NV12 or planar) into a VideoWindow, and does
// the drawing.
//
// Threads and call order:
// - Main thread, before the video render starts: setWindow, then initGLWindow
//   (once); setOnStatsListener, setReady, abortDisplayLink at any time.
// - The video render thread (the drawing thread): createTexture, deleteTexture,
//   setViewports, setDrawableSize, setVideoWidth, update, render; releaseThread
//   as its last call before it ends.
// - The thread that stops the render, after the drawing thread has ended:
//   restore, deleteTexture.
// - Any thread: prepare (the view, when the window is attached and when it
//   comes on screen; the render, before each connection).
// The GL state (context, program, buffers, textures) belongs to one thread at
// a time, which alone makes GL calls with it. The first drawing thread that
// needs it makes it, unless prepare has made it already; releaseThread parks
// it, bound to no thread, and the next drawing thread (or restore) takes it
// over, so that a new connection's first picture finds it built. With none
// made yet, restore makes one and parks it.

#ifndef SDK_VIDEO_GL_VIDEO_SURFACE_GL_OBJECT_H_
#define SDK_VIDEO_GL_VIDEO_SURFACE_GL_OBJECT_H_

#include <QPointer>
#include <QSurfaceFormat>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <thread>

#include "mutex.h"
#include "video/gl/yuv_to_rgb.h"
#include "video/half_size_rgb.h"
#include "video/nv12_chroma.h"
#include "video/picture_planes.h"
#include "video/scaled_rgb.h"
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

  // Makes the GL state on a thread of its own, ahead of the first picture:
  // the context (made current once the window has its native surface), and
  // one black picture presented the way pictures are (once it is on screen),
  // which makes a GPU's driver link and compile its drawing code and a
  // software rasteriser make its copy. Then parks it for the
  // first drawing thread, which waits for it if it is still being made.
  // Nothing while a thread holds or prepares the state, or once it has
  // presented a picture.
  void prepare();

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
  // Uploads one picture, its chroma interleaved or planar. Planar chroma is
  // interleaved for the texture a band of rows at a time. On a software
  // rasteriser every picture is converted to RGB at the size it is drawn
  // at; on a GPU, a picture the view shows at half its size or less is
  // converted to RGB at half size (both for the viewport last set).
  void update(const PicturePlanes& picture);
  // Draws the picture in the viewport, the rest of the window black, and
  // presents without waiting for the display. False when nothing could be
  // presented.
  bool render();
  // Parks the GL state for the next drawing thread.
  void releaseThread();

  // Stopping thread, drawing thread ended: presents an all-black picture and
  // waits until it has been drawn.
  void restore();

  bool ready() const { return ready_; }

 private:
  struct GLState;

  // Makes `gl_` current on the calling thread, taking the parked state or
  // making one when it has none.
  bool MakeCurrent();
  // Makes `gl`'s context current on the window and, the first time, makes
  // its vertex buffers.
  bool MakeCurrentWith(GLState* gl);
  // A new state with its context, on the calling thread; null on failure.
  std::unique_ptr<GLState> CreateGLState();
  bool BuildState(GLState* gl);
  // Links the drawing programs the first time a quad is drawn: a software
  // rasteriser copies upright pictures and never compiles them unless a
  // picture is turned. False when they do not link.
  bool LinkPrograms(GLState* gl);
  // Body of the preparing thread: finishes `gl` (null: a new state) and
  // parks it.
  void PrepareGLState(std::unique_ptr<GLState> gl);
  // Draws and presents one black picture with the state pictures are drawn
  // with.
  void DrawFirstPicture(GLState* gl);
  // Releases the state the calling thread holds (a drawing thread's, or the
  // preparing thread's, which may be null) from every thread and parks it.
  void ParkGLState(std::unique_ptr<GLState> gl);
  // For the calling thread: the parked state, once any preparing thread is
  // done, else (when `create`) a new one; null when there is none.
  std::unique_ptr<GLState> AcquireGLState(bool create);
  void EnsureTextures(GLState* gl);
  void AllocateTextures(GLState* gl, int width, int height);
  // Whether the RGB picture goes into a `width` x `height` rectangle as a
  // copy: it was made upright for a rectangle of that size.
  static bool Copies(const GLState* gl, int rotation, int width, int height);
  // Puts the picture into the rectangle (GL's coordinates): a copy where it
  // Copies, else, or when the copy is refused, the quad. False when the
  // quad's programs do not link.
  bool DrawPicture(GLState* gl,
                   const float* positions,
                   const float* coords,
                   int rotation,
                   const YuvToRgb& conversion,
                   int x,
                   int y,
                   int width,
                   int height);
  // Copies the RGB picture into the rectangle (GL's coordinates) of the
  // window, one texel per pixel; false when the texture cannot be read
  // that way.
  bool CopyPicture(GLState* gl, int x, int y, int width, int height);
  // Draws the picture quad into the viewport (GL's coordinates); false when
  // its programs do not link.
  bool DrawQuad(GLState* gl,
                const float* positions,
                const float* coords,
                int rotation,
                const YuvToRgb& conversion,
                int x,
                int y,
                int width,
                int height);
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
  HalfSizeRgb half_rgb_;    // Drawing thread: a band of the picture drawn from its half size.
  ScaledRgb scaled_rgb_;    // Drawing thread: the picture drawn from RGB at any other size.
  Nv12Chroma chroma_band_;  // Drawing thread: a band of planar chroma, interleaved.
  // The state bound to no thread, and the thread preparing it. Whoever takes
  // the state waits for the preparing thread (`prepared_`) and joins it.
  talvor::Mutex parked_mutex_;
  std::condition_variable_any prepared_;
  std::unique_ptr<GLState> parked_ GUARDED_BY(parked_mutex_);
  std::thread preparer_ GUARDED_BY(parked_mutex_);
  bool preparing_ GUARDED_BY(parked_mutex_) = false;  // Until it parks its state.
  bool held_ GUARDED_BY(parked_mutex_) = false;       // A thread holds the state.
};

#endif  // SDK_VIDEO_GL_VIDEO_SURFACE_GL_OBJECT_H_
