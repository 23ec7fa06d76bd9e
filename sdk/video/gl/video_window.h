// VideoWindow: the native window the video is drawn into. The view creates it
// on the host's main thread and embeds it (QWidget::createWindowContainer); the
// video render thread draws into it through VideoSurfaceGL.
//
// The window publishes what the drawing thread needs (exposure, size in device
// pixels) through atomics, and tells its owner, on the main thread, when it
// comes on screen and when its native surface is about to go: drawing must
// have stopped (the render thread joined) before that callback returns.

#ifndef SDK_VIDEO_GL_VIDEO_WINDOW_H_
#define SDK_VIDEO_GL_VIDEO_WINDOW_H_

#include <QWindow>
#include <atomic>
#include <functional>

class VideoWindow : public QWindow {
  Q_OBJECT

 public:
  explicit VideoWindow(QWindow* parent = nullptr);
  ~VideoWindow() override;

  void set_surface_destroyed_callback(std::function<void()> callback) {
    surface_destroyed_callback_ = std::move(callback);
  }
  // Called on the main thread each time the window comes on screen.
  void set_exposed_callback(std::function<void()> callback) {
    exposed_callback_ = std::move(callback);
  }

  // Any thread.
  bool exposed() const { return exposed_; }
  int pixel_width() const { return pixel_width_; }
  int pixel_height() const { return pixel_height_; }

 protected:
  void exposeEvent(QExposeEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void PublishSize();

  std::function<void()> surface_destroyed_callback_;  // Main thread.
  std::function<void()> exposed_callback_;            // Main thread.
  std::atomic<bool> exposed_{false};
  std::atomic<int> pixel_width_{0};
  std::atomic<int> pixel_height_{0};
};

#endif  // SDK_VIDEO_GL_VIDEO_WINDOW_H_
