// Decode time per H.264 frame at 1080p30 and 720p30 for both decoders, with
// the ffmpeg command line (`ffmpeg -threads 1 -i clip -f null -`) decoding
// the same clip in the same run as the reference. Each clip is made on the
// spot with libx264 (preset veryfast, tune zerolatency, one slice per
// picture, constant bit rate, a key frame every 2 s), from a textured
// picture that scrolls and changes. Every benchmark's time is per frame.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wels/codec_api.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_clip.h"
#include "video/video_decoder.h"

extern char** environ;

namespace {

constexpr int kClipFrames = 300;  // 10 s at 30 fps.

struct Resolution {
  int width;
  int height;
  int64_t bit_rate;
};

constexpr Resolution kResolutions[] = {
    {1920, 1080, 6'000'000},
    {1280, 720, 3'000'000},
};

const test_clip::Clip& ClipFor(int height) {
  static std::map<int, test_clip::Clip> clips;
  auto it = clips.find(height);
  if (it != clips.end())
    return it->second;
  for (const Resolution& r : kResolutions) {
    if (r.height != height)
      continue;
    test_clip::Options options;
    options.width = r.width;
    options.height = r.height;
    options.frames = kClipFrames;
    options.bit_rate = r.bit_rate;
    options.key_interval = 60;
    it = clips.emplace(height, test_clip::EncodeH264(options)).first;
  }
  return it->second;
}

void BM_Decode(benchmark::State& state, talvor::VideoCodec codec) {
  const test_clip::Clip& clip = ClipFor(static_cast<int>(state.range(0)));
  if (clip.frames.empty()) {
    state.SkipWithError("no libx264 encoder");
    return;
  }
  // The render hands over a heap copy of each frame; so do we.
  std::vector<std::vector<uint8_t>> frames = clip.frames;
  VideoDecoder decoder;
  decoder.set_codec(codec);
  decoder.set_coding_format(talvor::VideoCodingFormat::H264);
  decoder.CreateFormatDescription(clip.parameter());
  if (!decoder.Open()) {
    state.SkipWithError("decoder did not open");
    return;
  }
  size_t next = 0;
  int64_t pictures = 0;
  for (auto _ : state) {
    // The clip starts with a key frame, so it loops without a reset.
    std::vector<uint8_t>& frame = frames[next];
    next = (next + 1) % frames.size();
    decoder.Decompression(frame.data(), static_cast<int>(frame.size()));
    pictures += decoder.decoded_frame();
    benchmark::DoNotOptimize(decoder.y());
  }
  if (pictures != state.iterations())
    state.SkipWithError("a frame yielded no picture");
  state.SetItemsProcessed(state.iterations());
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Length-prefixed NAL units (4-byte lengths) rewritten as Annex B.
std::vector<uint8_t> AnnexB(const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> out;
  size_t at = 0;
  while (frame.size() - at >= 4) {
    const size_t length = (size_t{frame[at]} << 24) | (size_t{frame[at + 1]} << 16) |
                          (size_t{frame[at + 2]} << 8) | frame[at + 3];
    at += 4;
    if (length > frame.size() - at)
      break;
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), frame.begin() + at, frame.begin() + at + length);
    at += length;
  }
  return out;
}

// libopenh264 on its own, as its console decoder drives it: Annex B bytes
// straight into DecodeFrameNoDelay, the pictures left in its buffers. Beside
// BM_Decode/OpenH264 it shows what the player adds to the library's work.
void BM_OpenH264Library(benchmark::State& state) {
  const test_clip::Clip& clip = ClipFor(static_cast<int>(state.range(0)));
  if (clip.frames.empty()) {
    state.SkipWithError("no libx264 encoder");
    return;
  }
  std::vector<std::vector<uint8_t>> frames;
  for (const std::vector<uint8_t>& frame : clip.frames)
    frames.push_back(AnnexB(frame));
  ISVCDecoder* decoder = nullptr;
  if (WelsCreateDecoder(&decoder) != 0 || decoder == nullptr) {
    state.SkipWithError("libopenh264 did not open");
    return;
  }
  std::unique_ptr<ISVCDecoder, void (*)(ISVCDecoder*)> owned(decoder, [](ISVCDecoder* d) {
    d->Uninitialize();
    WelsDestroyDecoder(d);
  });
  int quiet = WELS_LOG_QUIET;
  decoder->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);
  SDecodingParam param = {};
  param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  if (decoder->Initialize(&param) != cmResultSuccess) {
    state.SkipWithError("libopenh264 did not initialise");
    return;
  }
  std::vector<uint8_t> parameter_sets = {0, 0, 0, 1};
  parameter_sets.insert(parameter_sets.end(), clip.sps.begin(), clip.sps.end());
  parameter_sets.insert(parameter_sets.end(), {0, 0, 0, 1});
  parameter_sets.insert(parameter_sets.end(), clip.pps.begin(), clip.pps.end());
  uint8_t* planes[3] = {};
  SBufferInfo info = {};
  decoder->DecodeFrameNoDelay(parameter_sets.data(), static_cast<int>(parameter_sets.size()),
                              planes, &info);
  size_t next = 0;
  int64_t pictures = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& frame = frames[next];
    next = (next + 1) % frames.size();
    info = {};
    decoder->DecodeFrameNoDelay(frame.data(), static_cast<int>(frame.size()), planes, &info);
    pictures += info.iBufferStatus == 1 ? 1 : 0;
    benchmark::DoNotOptimize(planes[0]);
  }
  // Pictures it holds back for reordering come one call late.
  if (pictures < state.iterations() - 2)
    state.SkipWithError("frames yielded no picture");
  state.SetItemsProcessed(state.iterations());
}

// Runs `ffmpeg -threads 1 -i path -f null -` once, `frame_limit` frames
// (0: all); returns the wall time in seconds, negative when it fails.
double RunFfmpeg(const std::string& path, int frame_limit) {
  std::vector<std::string> args = {"ffmpeg",   "-nostdin", "-hide_banner", "-loglevel", "error",
                                   "-threads", "1",        "-i",           path};
  if (frame_limit > 0)
    args.insert(args.end(), {"-frames:v", std::to_string(frame_limit)});
  args.insert(args.end(), {"-f", "null", "-"});
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FfmpegCommandLine(benchmark::State& state) {
  const test_clip::Clip& clip = ClipFor(static_cast<int>(state.range(0)));
  if (clip.frames.empty()) {
    state.SkipWithError("no libx264 encoder");
    return;
  }
  char directory[] = "/tmp/talvor-bench.XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(directory) + "/clip.h264";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(clip.annex_b.data()),
             static_cast<std::streamsize>(clip.annex_b.size()));
  // Start-up and probing cost the same whatever the clip's length: time a
  // one-frame run and take it off, so what remains is decoding.
  for (auto _ : state) {
    const double whole = RunFfmpeg(path, 0);
    const double startup = RunFfmpeg(path, 1);
    if (whole < 0 || startup < 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
    state.SetIterationTime((whole - startup) / static_cast<double>(clip.frames.size() - 1));
  }
  unlink(path.c_str());
  rmdir(directory);
  state.SetItemsProcessed(state.iterations());
}

// One pass over the clip, the same frames the command line decodes.
BENCHMARK_CAPTURE(BM_Decode, FFmpeg, talvor::VideoCodec::FFmpeg)
    ->Arg(1080)
    ->Arg(720)
    ->Iterations(kClipFrames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, OpenH264, talvor::VideoCodec::OpenH264)
    ->Arg(1080)
    ->Arg(720)
    ->Iterations(kClipFrames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenH264Library)
    ->Arg(1080)
    ->Arg(720)
    ->Iterations(kClipFrames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegCommandLine)
    ->Arg(1080)
    ->Arg(720)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
