// Opus decoding and the live output path, per 20 ms frame. The output path
// runs on the device's real-time thread: besides its time, the benchmark
// counts every malloc it makes and fails if there is one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/audio_render.h"
#include "audio/manual_audio_output.h"
#include "audio/opus_fixture.h"

#ifndef TALVOR_COUNT_MALLOC
#define TALVOR_COUNT_MALLOC 0
#endif

namespace {

thread_local bool t_counting = false;
std::atomic<int64_t> g_mallocs{0};

}  // namespace

#if TALVOR_COUNT_MALLOC
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
  if (t_counting) {
    ++g_mallocs;
  }
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  if (t_counting) {
    ++g_mallocs;
  }
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  if (t_counting) {
    ++g_mallocs;
  }
  return __libc_realloc(p, size);
}
void free(void* p) {
  __libc_free(p);
}
}
#endif

namespace {

using audio_test::EncodeTone;
using audio_test::kFrameBytes;
using audio_test::kFrameSamples;
using audio_test::Packet;

const std::vector<Packet>& Packets() {
  static const std::vector<Packet> packets = EncodeTone(50, 1000, 12000);
  return packets;
}

void BM_OpusDecode20ms(benchmark::State& state) {
  const std::vector<Packet>& packets = Packets();
  AudioDecoder decoder;
  decoder.CreateFormatDescription({talvor::AudioCodingFormat::Opus, 2, 48000});
  if (!decoder.Open()) {
    state.SkipWithError("decoder did not open");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    const Packet& packet = packets[i++ % packets.size()];
    decoder.Decompression(packet.data(), static_cast<uint32_t>(packet.size()));
    benchmark::DoNotOptimize(decoder.GetBytes());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpusDecode20ms);

struct PlayingWatcher {
  std::mutex mutex;
  std::condition_variable changed;
  bool playing = false;

  static void OnState(void* self, int state) {
    auto* watcher = static_cast<PlayingWatcher*>(self);
    std::lock_guard<std::mutex> lock(watcher->mutex);
    watcher->playing = watcher->playing || state == 1;
    watcher->changed.notify_all();
  }
};

// One pull of 20 ms from a playing live render: take a frame under the play
// lock, decode it, report its level, hand out the PCM.
void BM_LiveOutputPath20ms(benchmark::State& state) {
  const std::vector<Packet>& packets = Packets();
  auto output = std::make_unique<audio_test::ManualAudioOutput>();
  audio_test::ManualAudioOutput* device = output.get();
  AudioRender render(nullptr, std::move(output));
  PlayingWatcher watcher;
  render.set_instance(&watcher);
  render.set_state_callback(&PlayingWatcher::OnState);
  render.set_waveform_callback([](void*, short) {});
  render.set_stream_type(talvor::StreamType::Live);
  render.SetBufferTime(-1);
  if (!render.Init() || !render.Start() || !device->WaitForOpens(1)) {
    state.SkipWithError("render did not start");
    return;
  }
  uint8_t buffer[kFrameBytes];
  device->PullInto(buffer, kFrameBytes, 0);
  {
    std::unique_lock<std::mutex> lock(watcher.mutex);
    watcher.changed.wait_for(lock, std::chrono::seconds(5), [&] { return watcher.playing; });
  }

  if (TALVOR_COUNT_MALLOC) {
    g_mallocs = 0;
    t_counting = true;
    void* volatile probe = std::malloc(16);
    std::free(probe);
    t_counting = false;
    if (g_mallocs != 1) {
      state.SkipWithError("malloc counting does not work");
      return;
    }
  }

  // One frame arrives before each 20 ms pull, as a live stream in time
  // gives them: at buffer time 0 a queue of frames that waited would be
  // dropped by latency control, and the pull would measure that instead.
  // The first sound waits in silence for the margin kept for late arrivals;
  // from then on every pull plays the frame that came before it.
  uint32_t timestamp = 0;
  render.DoPacket(audio_test::NewAudioFrame(packets[0], timestamp));
  timestamp += kFrameSamples;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    device->PullInto(buffer, kFrameBytes, 0);
  } while (std::all_of(buffer, buffer + kFrameBytes, [](uint8_t b) { return b == 0; }) &&
           std::chrono::steady_clock::now() < give_up);
  g_mallocs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    render.DoPacket(
        audio_test::NewAudioFrame(packets[timestamp / kFrameSamples % packets.size()], timestamp));
    timestamp += kFrameSamples;
    state.ResumeTiming();
    t_counting = true;
    render.OnOutputData(nullptr, buffer, kFrameBytes, 0.0);
    t_counting = false;
    benchmark::DoNotOptimize(buffer);
  }
  render.Stop();
  render.UnInit();
  state.SetItemsProcessed(state.iterations());
  state.counters["mallocs"] = static_cast<double>(g_mallocs.load());
  if (TALVOR_COUNT_MALLOC && g_mallocs > 0) {
    state.SkipWithError("the output path allocated");
  }
}
BENCHMARK(BM_LiveOutputPath20ms);

}  // namespace
