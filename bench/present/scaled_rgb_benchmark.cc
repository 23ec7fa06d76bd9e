// The presenter's conversion of a decoded 4:2:0 picture to BGRA at the size
// it is drawn at, for the sizes a software rasteriser draws most: ScaledRgb
// against libswscale (bilinear, the stream's colours, two slices), which is
// the reference, measured in the same run on the same picture.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "video/gl/yuv_to_rgb.h"
#include "video/scaled_rgb.h"

namespace {

// Both benchmarks build their Source once, before the timed loop, so that filling the planes is
// never measured. BM_ScaledRgb hands the planes to a ScaledRgb, while BM_LibswscaleReference sets
// up a libswscale context for the same sizes and chroma layout. Source owns the bytes and planes()
// only points into them, so it must outlive each conversion that reads them. Sizes gives both
// benchmarks the same argument rows, so their results pair up row by row.
struct Source {
  int width;
  int height;
  bool interleaved;
  std::vector<uint8_t> y;
  std::vector<uint8_t> cb;
  std::vector<uint8_t> cr;

  // Rows are packed without padding. Interleaved chroma keeps both components in cb, so the third
  // pointer is null and a chroma row takes width bytes; for width 1280 that is 1280 against 640
  // for separate planes.
  PicturePlanes planes() const {
    return {y.data(), width, cb.data(), interleaved ? nullptr : cr.data(),
            interleaved ? width : width / 2};
  }
};

// A picture with detail everywhere: a gradient plus a fine pattern.
Source MakeSource(int width, int height, bool interleaved) {
  Source s{width, height, interleaved, {}, {}, {}};
  s.y.resize(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) {
      // The cast keeps the low eight bits, so the gradient wraps: at x 200, row 100 the sum is 300
      // + 1 = 301, stored as 45.
      s.y[static_cast<size_t>(row) * width + x] = static_cast<uint8_t>(x + row + (x * row) % 7);
    }
  }
  // Samples of one component, at half the width and height: 640 x 360 = 230400 for 1280x720. Both
  // halves round down, so sizes should be even.
  const size_t chroma = static_cast<size_t>(width / 2) * (height / 2);
  if (interleaved) {
    s.cb.assign(2 * chroma, 0);
    for (size_t i = 0; i < 2 * chroma; ++i) {
      s.cb[i] = static_cast<uint8_t>(64 + i % 128);
    }
  } else {
    s.cb.assign(chroma, 0);
    s.cr.assign(chroma, 0);
    for (size_t i = 0; i < chroma; ++i) {
      s.cb[i] = static_cast<uint8_t>(64 + i % 128);
      // Cr falls as Cb rises, so the two planes differ: 64 and 192 at i = 0, 191 and 65 at i =
      // 127.
      s.cr[i] = static_cast<uint8_t>(192 - i % 128);
    }
  }
  return s;
}

// range(0..3): source width, height, output width, height; range(4): 1 for
// interleaved chroma.
void BM_ScaledRgb(benchmark::State& state) {
  const Source source = MakeSource(static_cast<int>(state.range(0)),
                                   static_cast<int>(state.range(1)), state.range(4) != 0);
  const int out_width = static_cast<int>(state.range(2));
  const int out_height = static_cast<int>(state.range(3));
  const YuvToRgb conversion =
      MakeYuvToRgb(talvor::video::ColorRange::Limited, talvor::video::ColorMatrix::BT709);
  // Made outside the loop, so its construction is not timed.
  ScaledRgb rgb;
  for (auto _ : state) {
    // DoNotOptimize keeps the compiler from dropping a conversion whose result is not otherwise
    // used.
    benchmark::DoNotOptimize(rgb.Convert(source.planes(), source.width, source.height, out_width,
                                         out_height, conversion.offset.data(),
                                         conversion.matrix.data()));
  }
}

void BM_LibswscaleReference(benchmark::State& state) {
  const Source source = MakeSource(static_cast<int>(state.range(0)),
                                   static_cast<int>(state.range(1)), state.range(4) != 0);
  const int out_width = static_cast<int>(state.range(2));
  const int out_height = static_cast<int>(state.range(3));
  const AVPixelFormat format = source.interleaved ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
  SwsContext* context = sws_alloc_context();
  // sws_init_context reads these options, so all of them must be set before it is called.
  av_opt_set_int(context, "srcw", source.width, 0);
  av_opt_set_int(context, "srch", source.height, 0);
  av_opt_set_int(context, "src_format", format, 0);
  av_opt_set_int(context, "dstw", out_width, 0);
  av_opt_set_int(context, "dsth", out_height, 0);
  av_opt_set_int(context, "dst_format", AV_PIX_FMT_BGRA, 0);
  av_opt_set_int(context, "sws_flags", SWS_BILINEAR, 0);
  av_opt_set_int(context, "threads", 2, 0);
  AVFrame* in = av_frame_alloc();
  AVFrame* out = av_frame_alloc();
  // av_frame_get_buffer works out the plane sizes from these fields, so they come first.
  in->width = source.width;
  in->height = source.height;
  in->format = format;
  out->width = out_width;
  out->height = out_height;
  out->format = AV_PIX_FMT_BGRA;
  if (sws_init_context(context, nullptr, nullptr) < 0 || av_frame_get_buffer(in, 64) < 0 ||
      av_frame_get_buffer(out, 64) < 0) {
    // There is no return here: the frames and the context are released below on this path too.
    state.SkipWithError("libswscale cannot convert these sizes");
  } else {
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    // Limited-range input (0) to full-range output (1), the same BT.709 conversion that
    // BM_ScaledRgb asks for. Contrast and saturation are 16.16 fixed point, so 1 << 16 leaves them
    // unchanged.
    sws_setColorspaceDetails(context, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
    for (auto _ : state) {
      benchmark::DoNotOptimize(sws_scale_frame(context, out, in));
    }
  }
  av_frame_free(&in);
  av_frame_free(&out);
  sws_freeContext(context);
}

void Sizes(benchmark::internal::Benchmark* b) {
  // The order is that of range(0) to range(4) in both benchmarks; change them together.
  b->ArgNames({"w", "h", "ow", "oh", "nv12"});
  b->Args({1280, 720, 960, 540, 0});
  b->Args({1280, 720, 960, 540, 1});
  b->Args({640, 360, 960, 540, 0});
  b->Args({1280, 720, 1920, 1080, 0});
  b->Args({1920, 1080, 1280, 720, 0});
  // Process CPU time also counts the work of helper threads, which the main thread's time would
  // miss.
  b->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_ScaledRgb)->Apply(Sizes);
BENCHMARK(BM_LibswscaleReference)->Apply(Sizes);
