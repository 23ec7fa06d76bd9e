// VideoSurface: the display geometry of one video view, shared by the video
// render (which copies the picture's size, format and orientation into it),
// the presenter (which draws inside the display rectangle) and the view (which
// sets the client size).
//
// Threads: the view sets the client size on the host's main thread; the video
// render thread sets the picture fields and drives Init, UnInit, Update and
// Render; Prepare may be called on any thread. The geometry fields are
// atomics so that both may read them at any time; GetViewports may run on
// either thread.
//
// Presenters derive from this class and implement the drawing operations.
// Mandatory for a presenter: Init, UnInit, Restore, both Updates (the render
// hands each picture on in the layout its decoder made: interleaved chroma,
// or three planes), Render and ReleaseThread.
// Optional: UpdateBuffers, which does nothing here.

#ifndef SDK_VIDEO_VIDEO_SURFACE_H_
#define SDK_VIDEO_VIDEO_SURFACE_H_

#include <atomic>
#include <cstdint>

#include "packet.h"
#include "video/codec/decoder_impl.h"
#include "video/picture_planes.h"

class VideoSurface {
 public:
  VideoSurface() = default;
  virtual ~VideoSurface() = default;

  VideoSurface(const VideoSurface&) = delete;
  VideoSurface& operator=(const VideoSurface&) = delete;

  // Creates the textures for the current picture size; true when done.
  virtual bool Init() = 0;
  virtual void UnInit() = 0;
  // Blanks the view; false when there is nothing to draw with.
  virtual bool Restore() = 0;
  virtual void UpdateBuffers() {}
  // Pictures with an interleaved chroma plane; row strides from
  // set_plane_strides.
  virtual void Update(const unsigned char* y, const unsigned char* uv) = 0;
  // Three-plane pictures, with the row strides of luma and of each chroma
  // plane.
  virtual void Update(const unsigned char* y,
                      const unsigned char* u,
                      const unsigned char* v,
                      int luma_stride,
                      int chroma_stride) = 0;
  virtual bool Render() = 0;
  // Hands `picture` to the Update of its layout.
  void UpdatePicture(const PicturePlanes& picture);
  // Optional, any thread: makes, off the caller's thread, what the first
  // Render would otherwise make (a context, compiled shaders), so that the
  // first picture does not wait for it. Nothing while a thread draws.
  virtual void Prepare() {}
  // The thread that has been calling Init, Update and Render is about to end:
  // release what the presenter bound to it, or unbind it for the next
  // drawing thread to take over. The surface keeps its logical state (init()
  // stays as it is).
  virtual void ReleaseThread() = 0;

  // Recomputes the display rectangle: the picture fitted into the client,
  // centred, without distortion, the computed dimension even. Either output
  // may be null.
  void GetViewports(int* out_width, int* out_height);

  void set_init(bool init) { init_ = init; }
  bool init() const { return init_; }
  void set_client_width(int width) { client_width_ = width; }
  int client_width() const { return client_width_; }
  void set_client_height(int height) { client_height_ = height; }
  int client_height() const { return client_height_; }
  void set_video_width(int width) { video_width_ = width; }
  int video_width() const { return video_width_; }
  void set_video_height(int height) { video_height_ = height; }
  int video_height() const { return video_height_; }
  int display_x() const { return display_x_; }
  int display_y() const { return display_y_; }
  int display_width() const { return display_width_; }
  int display_height() const { return display_height_; }
  void set_orientation(int orientation) { orientation_ = orientation; }
  int orientation() const { return orientation_; }
  void set_rotate(int rotate) { rotate_ = rotate; }
  int rotate() const { return rotate_; }
  void set_mirror_horizontal(int mirror) { mirror_horizontal_ = mirror; }
  int mirror_horizontal() const { return mirror_horizontal_; }
  void set_mirror_vertical(int mirror) { mirror_vertical_ = mirror; }
  int mirror_vertical() const { return mirror_vertical_; }
  void set_video_format(talvor::VideoFormat format) { video_format_ = format; }
  talvor::VideoFormat video_format() const { return video_format_; }
  void set_background_color(int color) { background_color_ = color; }
  int background_color() const { return background_color_; }

  // Bytes per row of the luma and chroma planes handed to Update; 0 means
  // tightly packed (the picture width).
  void set_plane_strides(int luma, int chroma) {
    luma_stride_ = luma;
    chroma_stride_ = chroma;
  }
  int luma_stride() const { return luma_stride_; }
  int chroma_stride() const { return chroma_stride_; }
  void set_color_range(talvor::video::ColorRange range) { color_range_ = range; }
  talvor::video::ColorRange color_range() const { return color_range_; }
  void set_color_matrix(talvor::video::ColorMatrix matrix) { color_matrix_ = matrix; }
  talvor::video::ColorMatrix color_matrix() const { return color_matrix_; }

 private:
  std::atomic<int> display_x_{0};
  std::atomic<int> display_y_{0};
  std::atomic<int> display_width_{0};
  std::atomic<int> display_height_{0};
  std::atomic<int> video_width_{0};
  std::atomic<int> video_height_{0};
  std::atomic<int> client_width_{0};
  std::atomic<int> client_height_{0};
  std::atomic<int> orientation_{0};
  std::atomic<int> rotate_{0};
  std::atomic<int> mirror_horizontal_{0};
  std::atomic<int> mirror_vertical_{0};
  std::atomic<bool> init_{false};
  std::atomic<talvor::VideoFormat> video_format_{static_cast<talvor::VideoFormat>(0)};
  std::atomic<int> background_color_{0};
  // Per picture, written and read on the drawing thread.
  int luma_stride_ = 0;
  int chroma_stride_ = 0;
  talvor::video::ColorRange color_range_ = talvor::video::ColorRange::Limited;
  talvor::video::ColorMatrix color_matrix_ = talvor::video::ColorMatrix::BT601;
};

#endif  // SDK_VIDEO_VIDEO_SURFACE_H_
