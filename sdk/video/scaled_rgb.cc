#include "video/scaled_rgb.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Rows start on 64-byte boundaries, as SIMD stores and GPU uploads like them.
constexpr int kRowAlignment = 64;

// Slices converted at once: the calling (drawing) thread converts half of
// the output rows and one worker thread of libswscale's the other half. A
// 720p picture drawn at 960x540 takes 4.1 ms on one thread and 2.5 ms on
// two, for about the same CPU; more gained nothing on four cores shared
// with the decoder and the rasteriser's own threads. The scaler starts its
// worker with itself and joins it as it is freed; each call returns once
// both halves are done.
constexpr int kScalerThreads = 2;

int ColorSpaceOf(talvor::video::ColorMatrix matrix) {
  switch (matrix) {
    case talvor::video::ColorMatrix::BT709:
      return SWS_CS_ITU709;
    case talvor::video::ColorMatrix::BT2020:
      return SWS_CS_BT2020;
    case talvor::video::ColorMatrix::BT601:
      break;
  }
  return SWS_CS_ITU601;
}

// The planes handed to libswscale are the decoder's: wrapped in buffers that
// free nothing, so that the scaler references them instead of copying them
// (it copies a frame that has no buffers). The size is only recorded.
void KeepData(void* /*opaque*/, uint8_t* /*data*/) {}

AVBufferRef* Borrow(const uint8_t* data, size_t size) {
  return av_buffer_create(const_cast<uint8_t*>(data), size, KeepData, nullptr,
                          AV_BUFFER_FLAG_READONLY);
}

struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

}  // namespace

void ScaledRgb::FreeContext::operator()(SwsContext* context) const {
  sws_freeContext(context);
}

void ScaledRgb::FreeBuffer::operator()(uint8_t* buffer) const {
  av_free(buffer);
}

ScaledRgb::ScaledRgb() = default;
ScaledRgb::~ScaledRgb() = default;

void ScaledRgb::Release() {
  context_.reset();
  buffer_.reset();
  setup_ = {};
  stride_ = 0;
}

bool ScaledRgb::Configure(const Setup& setup) {
  if (context_ && setup == setup_) {
    return true;
  }
  Release();
  SwsContext* context = sws_alloc_context();
  if (!context) {
    return false;
  }
  context_.reset(context);
  const AVPixelFormat source = setup.interleaved ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
  av_opt_set_int(context, "srcw", setup.width, 0);
  av_opt_set_int(context, "srch", setup.height, 0);
  av_opt_set_int(context, "src_format", source, 0);
  av_opt_set_int(context, "dstw", setup.out_width, 0);
  av_opt_set_int(context, "dsth", setup.out_height, 0);
  av_opt_set_int(context, "dst_format", AV_PIX_FMT_BGRA, 0);
  // Bilinear: as sharp as area averaging when shrinking, smooth when
  // enlarging, and as fast as either.
  av_opt_set_int(context, "sws_flags", SWS_BILINEAR, 0);
  av_opt_set_int(context, "threads", kScalerThreads, 0);
  if (sws_init_context(context, nullptr, nullptr) < 0) {
    context_.reset();
    return false;
  }
  // The stream's range and matrix in, full-range RGB out.
  const int* coefficients = sws_getCoefficients(ColorSpaceOf(setup.matrix));
  const int source_range = setup.range == talvor::video::ColorRange::Full ? 1 : 0;
  if (sws_setColorspaceDetails(context, coefficients, source_range, coefficients, 1, 0, 1 << 16,
                               1 << 16) < 0) {
    context_.reset();
    return false;
  }
  const int stride = (setup.out_width * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  buffer_.reset(static_cast<uint8_t*>(av_malloc(static_cast<size_t>(stride) * setup.out_height)));
  if (!buffer_) {
    context_.reset();
    return false;
  }
  stride_ = stride;
  setup_ = setup;
  return true;
}

const uint8_t* ScaledRgb::Convert(const PicturePlanes& picture,
                                  int width,
                                  int height,
                                  int out_width,
                                  int out_height,
                                  talvor::video::ColorRange range,
                                  talvor::video::ColorMatrix matrix) {
  if (!picture.luma || !picture.cb || width <= 0 || height <= 0 || out_width <= 0 ||
      out_height <= 0) {
    return nullptr;
  }
  if (!Configure({width, height, picture.interleaved(), out_width, out_height, range, matrix})) {
    return nullptr;
  }
  Frame source(av_frame_alloc());
  Frame target(av_frame_alloc());
  if (!source || !target) {
    return nullptr;
  }
  const int chroma_rows = (height + 1) / 2;
  const int luma_stride = picture.luma_row_bytes(width);
  const int chroma_stride = picture.chroma_row_bytes(width);
  source->width = width;
  source->height = height;
  source->format = picture.interleaved() ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
  const uint8_t* planes[3] = {picture.luma, picture.cb, picture.cr};
  const int strides[3] = {luma_stride, chroma_stride, chroma_stride};
  const int rows[3] = {height, chroma_rows, chroma_rows};
  for (int i = 0; i < (picture.interleaved() ? 2 : 3); ++i) {
    source->data[i] = const_cast<uint8_t*>(planes[i]);
    source->linesize[i] = strides[i];
    source->buf[i] = Borrow(planes[i], static_cast<size_t>(strides[i]) * rows[i]);
    if (!source->buf[i]) {
      return nullptr;
    }
  }
  target->width = out_width;
  target->height = out_height;
  target->format = AV_PIX_FMT_BGRA;
  target->data[0] = buffer_.get();
  target->linesize[0] = stride_;
  target->buf[0] = Borrow(buffer_.get(), static_cast<size_t>(stride_) * out_height);
  if (!target->buf[0]) {
    return nullptr;
  }
  if (sws_scale_frame(context_.get(), target.get(), source.get()) < 0) {
    return nullptr;
  }
  return buffer_.get();
}
