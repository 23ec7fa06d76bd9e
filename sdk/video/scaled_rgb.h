// ScaledRgb: a 4:2:0 picture (chroma interleaved or planar) converted to
// BGRA at any size by libswscale (bilinear), in the stream's colour range
// and matrix, as YuvToRgb converts them on the GPU.
// Threads: one caller at a time (the presenter's drawing thread). The
// scaler owns one worker thread (see scaled_rgb.cc): made with it, joined
// when it is freed (Release, the destructor, or new sizes), and each
// Convert returns only once it has finished its half of the picture.
// A presenter on a software rasteriser draws every picture from this, made
// at exactly the size it is drawn at: the drawing is then a plain copy of
// one texel per screen pixel, where sampling and converting the planes
// costs the rasteriser several times the CPU that the conversion does here.

#ifndef SDK_VIDEO_SCALED_RGB_H_
#define SDK_VIDEO_SCALED_RGB_H_

#include <cstdint>
#include <memory>

#include "video/codec/decoder_impl.h"
#include "video/picture_planes.h"

struct SwsContext;

class ScaledRgb {
 public:
  ScaledRgb();
  ~ScaledRgb();

  ScaledRgb(const ScaledRgb&) = delete;
  ScaledRgb& operator=(const ScaledRgb&) = delete;

  // Converts the `width` x `height` picture to `out_width` x `out_height`
  // pixels of four bytes (B, G, R, 255) in the owned buffer, reused from
  // picture to picture: it and the scaler are made anew only when the
  // sizes, the chroma layout or the colours change. Returns
  // the buffer, rows stride() bytes apart, or null when libswscale cannot
  // convert these sizes.
  const uint8_t* Convert(const PicturePlanes& picture,
                         int width,
                         int height,
                         int out_width,
                         int out_height,
                         talvor::video::ColorRange range,
                         talvor::video::ColorMatrix matrix);
  int stride() const { return stride_; }

  // Frees the buffer and the scaler, for a presenter that stops drawing
  // from this.
  void Release();

 private:
  struct Setup {
    int width = 0;
    int height = 0;
    bool interleaved = false;
    int out_width = 0;
    int out_height = 0;
    talvor::video::ColorRange range = talvor::video::ColorRange::Limited;
    talvor::video::ColorMatrix matrix = talvor::video::ColorMatrix::BT601;
    bool operator==(const Setup&) const = default;
  };
  struct FreeContext {
    void operator()(SwsContext* context) const;
  };
  struct FreeBuffer {
    void operator()(uint8_t* buffer) const;
  };

  bool Configure(const Setup& setup);

  std::unique_ptr<SwsContext, FreeContext> context_;
  std::unique_ptr<uint8_t, FreeBuffer> buffer_;
  Setup setup_;  // What `context_` and `buffer_` were made for.
  int stride_ = 0;
};

#endif  // SDK_VIDEO_SCALED_RGB_H_
