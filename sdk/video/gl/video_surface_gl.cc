/*
 * Adapts the video render's surface interface to the OpenGL drawing object, which does the GL
 * work. Init passes on the sizes and asks for textures, then each Update hands over one picture
 * and Render presents it. The drawing object calls back through the receiver interface for
 * rotation and mirroring.
 */
#include "video/gl/video_surface_gl.h"

VideoSurfaceGL::VideoSurfaceGL() : drawing_object_(std::make_unique<VideoSurfaceGLObject>(this)) {
  set_video_format(talvor::VideoFormat::NV12);
  set_background_color(static_cast<int>(0xff000000u));
}

VideoSurfaceGL::~VideoSurfaceGL() = default;

bool VideoSurfaceGL::Init() {
  if (!drawing_object_) {
    return false;
  }
  GetViewports(nullptr, nullptr);
  PassViewport();
  // The size must be set before createTexture, which refuses a zero or negative one. That call
  // only records the request; the GL textures are made later, on the drawing thread.
  drawing_object_->setVideoWidth(video_width(), video_height());
  drawing_object_->setRotate(rotate());
  if (!drawing_object_->createTexture()) {
    return false;
  }
  set_init(true);
  return true;
}

void VideoSurfaceGL::UnInit() {
  if (drawing_object_) {
    // Texture memory is freed at once only when this runs on the drawing thread.
    drawing_object_->deleteTexture();
  }
  set_init(false);
}

bool VideoSurfaceGL::Restore() {
  if (!drawing_object_) {
    return false;
  }
  drawing_object_->restore();
  return true;
}

void VideoSurfaceGL::Update(const unsigned char* y, const unsigned char* uv) {
  if (!drawing_object_) {
    return;
  }
  // The viewport and colour space go first because update uses them to choose the size of, and
  // convert, the picture it uploads.
  PassViewport();
  drawing_object_->setColorSpace(color_range(), color_matrix());
  // The null fourth field is the separate Cr plane, absent because uv holds interleaved pairs.
  drawing_object_->update({y, luma_stride(), uv, nullptr, chroma_stride()});
}

void VideoSurfaceGL::Update(const unsigned char* y,
                            const unsigned char* u,
                            const unsigned char* v,
                            int luma_stride,
                            int chroma_stride) {
  if (!drawing_object_ || !u || !v) {
    return;
  }
  PassViewport();
  drawing_object_->setColorSpace(color_range(), color_matrix());
  drawing_object_->update({y, luma_stride, u, v, chroma_stride});
}

bool VideoSurfaceGL::Render() {
  if (!drawing_object_) {
    return false;
  }
  PassViewport();
  return drawing_object_->render();
}

void VideoSurfaceGL::PassViewport() {
  // The render refits the rectangle to the client before every picture; a
  // resized view is converted for and drawn into at once rather than at the
  // next Init.
  drawing_object_->setViewports(display_x(), display_y(), display_width(), display_height());
  drawing_object_->setDrawableSize(client_width(), client_height());
}

void VideoSurfaceGL::Prepare() {
  if (drawing_object_) {
    drawing_object_->prepare();
  }
}

void VideoSurfaceGL::ReleaseThread() {
  if (drawing_object_) {
    // Parks the GL context so that another thread can take it over; called from a thread that does
    // not hold it, this does nothing.
    drawing_object_->releaseThread();
  }
}

void VideoSurfaceGL::SetCallback(void* listener) {
  drawing_object_->setOnStatsListener(listener);
}

void VideoSurfaceGL::SetWindow(VideoWindow* window) {
  drawing_object_->setWindow(window);
}

bool VideoSurfaceGL::InitGLWindow() {
  // Needs SetWindow first: without a window it returns false.
  return drawing_object_->initGLWindow();
}

void VideoSurfaceGL::SetReady(bool ready) {
  drawing_object_->setReady(ready);
}

void VideoSurfaceGL::Abort() {
  drawing_object_->abortDisplayLink();
}
