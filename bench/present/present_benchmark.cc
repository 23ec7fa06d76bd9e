// Decode plus present per H.264 frame at 1080p30 and 720p30, for the FFmpeg
// and OpenH264 decoders, drawing into a real 960x540 window (the whole-player
// row's size; run under Xvfb: Mesa llvmpipe). The same clips decoded by
// `ffmpeg -threads 1 -i clip -f null -` in the same run are the reference;
// compare the per-frame times.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "gl_test_support.h"
#include "test_clip.h"
#include "video/gl/video_surface_gl.h"
#include "video/gl/video_window.h"
#include "video/video_decoder.h"

namespace {

constexpr int kClipFrames = 150;  // Five seconds at 30 fps.

// Clips coded at typical live bit rates, made once per size.
const test_clip::Clip& ClipOf(int height) {
  static std::map<int, test_clip::Clip> clips;
  auto found = clips.find(height);
  if (found == clips.end()) {
    test_clip::Options options;
    options.width = height * 16 / 9;
    options.height = height;
    options.frames = kClipFrames;
    options.bit_rate = height >= 1080 ? 6000000 : 3000000;
    options.key_interval = 60;
    found = clips.emplace(height, test_clip::EncodeH264(options)).first;
  }
  return found->second;
}

// Left to the end of the process: Qt's own state is gone by the time static
// destructors would run.
VideoWindow* Window() {
  static VideoWindow* window = gltest::ShowWindow(960, 540).release();
  return window;
}

bool OpenDecoder(VideoDecoder* decoder, talvor::VideoCodec codec, const test_clip::Clip& clip) {
  decoder->set_codec(codec);
  decoder->set_coding_format(talvor::VideoCodingFormat::H264);
  decoder->CreateFormatDescription(clip.parameter());
  return decoder->Open();
}

void DecodeOne(VideoDecoder* decoder, const test_clip::Clip& clip, size_t* next) {
  const std::vector<uint8_t>& frame = clip.frames[*next];
  // The decoder only reads the bytes.
  decoder->Decompression(const_cast<uint8_t*>(frame.data()), static_cast<int>(frame.size()));
  *next = (*next + 1) % clip.frames.size();  // The clip starts with an IDR frame.
}

// The presenter on the benchmark's thread, which is its drawing thread.
class Presenter {
 public:
  bool Open(VideoWindow* window) {
    surface_.SetWindow(window);
    if (!window || !surface_.InitGLWindow()) {
      return false;
    }
    surface_.set_client_width(window->pixel_width());
    surface_.set_client_height(window->pixel_height());
    return true;
  }
  ~Presenter() {
    surface_.ReleaseThread();
    surface_.UnInit();
  }
  // Presents the decoder's picture; false when it had none.
  bool Present(const VideoDecoder& decoder) {
    if (decoder.decoded_frame() != 1) {
      return false;
    }
    if (!surface_.init()) {
      surface_.set_video_width(decoder.width());
      surface_.set_video_height(decoder.height());
      surface_.Init();
    }
    surface_.set_color_range(decoder.color_range());
    surface_.set_color_matrix(decoder.color_matrix());
    surface_.UpdatePicture(decoder.planes());
    return surface_.Render();
  }

 private:
  VideoSurfaceGL surface_;
};

void BM_DecodeAndPresent(benchmark::State& state, talvor::VideoCodec codec) {
  const test_clip::Clip& clip = ClipOf(static_cast<int>(state.range(0)));
  VideoDecoder decoder;
  Presenter presenter;
  if (clip.frames.empty() || !OpenDecoder(&decoder, codec, clip) || !presenter.Open(Window())) {
    state.SkipWithError("no encoder, decoder or OpenGL window");
    return;
  }
  // The first picture builds the context, program and textures: not timed.
  size_t next = 0;
  DecodeOne(&decoder, clip, &next);
  presenter.Present(decoder);
  int presented = 0;
  for (auto _ : state) {
    DecodeOne(&decoder, clip, &next);
    presented += presenter.Present(decoder);
  }
  decoder.Close();
  state.counters["presented"] = presented;
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Upload and draw alone, of one decoded picture over and over.
void BM_PresentOnly(benchmark::State& state) {
  const test_clip::Clip& clip = ClipOf(static_cast<int>(state.range(0)));
  VideoDecoder decoder;
  Presenter presenter;
  if (clip.frames.empty() || !OpenDecoder(&decoder, talvor::VideoCodec::FFmpeg, clip) ||
      !presenter.Open(Window())) {
    state.SkipWithError("no encoder, decoder or OpenGL window");
    return;
  }
  size_t next = 0;
  DecodeOne(&decoder, clip, &next);
  presenter.Present(decoder);
  for (auto _ : state) {
    presenter.Present(decoder);
  }
  decoder.Close();
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeOnly(benchmark::State& state, talvor::VideoCodec codec) {
  const test_clip::Clip& clip = ClipOf(static_cast<int>(state.range(0)));
  VideoDecoder decoder;
  if (clip.frames.empty() || !OpenDecoder(&decoder, codec, clip)) {
    state.SkipWithError("no encoder or the decoder does not open");
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    DecodeOne(&decoder, clip, &next);
  }
  decoder.Close();
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The reference: the ffmpeg program decoding the same clip on one thread.
// Its own "-benchmark" real time covers the decoding loop, not start-up.
void BM_FfmpegCliReference(benchmark::State& state) {
  const test_clip::Clip& clip = ClipOf(static_cast<int>(state.range(0)));
  const std::string path = "/tmp/talvor_present_bench_" + std::to_string(state.range(0)) + ".h264";
  {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(clip.annex_b.data()),
               static_cast<std::streamsize>(clip.annex_b.size()));
  }
  double seconds = 0;
  int runs = 0;
  for (auto _ : state) {
    const std::string command =
        "ffmpeg -hide_banner -nostdin -benchmark -threads 1 -i " + path + " -f null - 2>&1";
    FILE* output = popen(command.c_str(), "r");
    if (!output) {
      state.SkipWithError("ffmpeg does not run");
      break;
    }
    char line[512];
    double rtime = -1;
    while (fgets(line, sizeof(line), output)) {
      const char* found = strstr(line, "rtime=");
      if (found) {
        rtime = atof(found + 6);
      }
    }
    pclose(output);
    if (rtime < 0) {
      state.SkipWithError("no timing from ffmpeg");
      break;
    }
    state.SetIterationTime(rtime / static_cast<double>(clip.frames.size()));
    seconds += rtime;
    ++runs;
  }
  std::remove(path.c_str());
  if (runs > 0) {
    state.counters["fps"] = static_cast<double>(clip.frames.size()) * runs / seconds;
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_DecodeAndPresent, ffmpeg, talvor::VideoCodec::FFmpeg)
    ->Arg(1080)
    ->Arg(720)
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAndPresent, openh264, talvor::VideoCodec::OpenH264)
    ->Arg(1080)
    ->Arg(720)
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// CPU time here is the whole process's: llvmpipe rasterises on its own threads.
BENCHMARK(BM_PresentOnly)
    ->Arg(1080)
    ->Arg(720)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeOnly, ffmpeg, talvor::VideoCodec::FFmpeg)
    ->Arg(1080)
    ->Arg(720)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeOnly, openh264, talvor::VideoCodec::OpenH264)
    ->Arg(1080)
    ->Arg(720)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Per-frame time of the ffmpeg program, from its own measurement.
BENCHMARK(BM_FfmpegCliReference)
    ->Arg(1080)
    ->Arg(720)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
