#include "video/gl/video_window.h"

#include <QExposeEvent>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <cmath>

VideoWindow::VideoWindow(QWindow* parent) : QWindow(parent) {
  setSurfaceType(QSurface::OpenGLSurface);
  QSurfaceFormat format = requestedFormat();
  // The presenter's shaders need desktop GL 3.3 core or GLES 3.
  if (QOpenGLContext::openGLModuleType() == QOpenGLContext::LibGL) {
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
  } else {
    format.setRenderableType(QSurfaceFormat::OpenGLES);
    format.setVersion(3, 0);
  }
  // Pictures are presented as soon as they are decoded, never held for the
  // display's refresh.
  format.setSwapInterval(0);
  setFormat(format);
}

VideoWindow::~VideoWindow() {
  // QWindow's own destructor would release the native surface only after
  // this class is gone, without the notice the owner needs to stop drawing.
  destroy();
}

void VideoWindow::exposeEvent(QExposeEvent* event) {
  PublishSize();
  exposed_ = isExposed();
  if (exposed_ && exposed_callback_) {
    exposed_callback_();
  }
  QWindow::exposeEvent(event);
}

void VideoWindow::resizeEvent(QResizeEvent* event) {
  PublishSize();
  QWindow::resizeEvent(event);
}

bool VideoWindow::event(QEvent* event) {
  if (event->type() == QEvent::PlatformSurface &&
      static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
          QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
    exposed_ = false;
    if (surface_destroyed_callback_) {
      surface_destroyed_callback_();
    }
  }
  return QWindow::event(event);
}

void VideoWindow::PublishSize() {
  const qreal ratio = devicePixelRatio();
  pixel_width_ = static_cast<int>(std::lround(width() * ratio));
  pixel_height_ = static_cast<int>(std::lround(height() * ratio));
}
