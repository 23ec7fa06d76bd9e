// A live render on the real SDL device, SDL's disk driver capturing exactly
// what was played: a 1 kHz tone fed at real-time pace comes out at the set
// gain, mute silences it, unmute restores it, and nothing plays before more
// than the buffer time of audio has arrived.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "audio/audio_render.h"
#include "audio/sdl/sdl_audio_output.h"
#include "opus_fixture.h"

namespace {

using audio_test::DecodeAll;
using audio_test::EncodeTone;
using audio_test::kFrameSamples;
using audio_test::Packet;

constexpr int kBlock = SdlAudioOutput::kDeviceFrames * SdlAudioOutput::kChannels;
constexpr double kAmplitude = 16000;

std::vector<int16_t> ReadCapture(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

struct Listener {
  std::atomic<int> frames_fed{0};
  std::atomic<int> fed_when_playing{-1};
  std::atomic<int> waveforms{0};

  static void OnState(void* self, int state) {
    auto* listener = static_cast<Listener*>(self);
    if (state == static_cast<int>(talvor::PlayerState::Playing)) {
      listener->fed_when_playing = listener->frames_fed.load();
    }
  }
  static void OnWaveform(void* self, short) { ++static_cast<Listener*>(self)->waveforms; }
};

// The gain (percent) under which `captured` is exactly `reference`, or -1.
int GainOf(const int16_t* captured, const int16_t* reference, int count) {
  for (int gain : {100, 50, 0}) {
    bool match = true;
    for (int i = 0; i < count && match; ++i) {
      match = captured[i] == static_cast<int16_t>(reference[i] * gain / 100);
    }
    if (match) {
      return gain;
    }
  }
  return -1;
}

TEST(AudioRenderSoundTest, ToneAtTheSetGainMutedAndRestored) {
  const std::string path =
      testing::TempDir() + "talvor_render_capture_" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);

  // 48 frames: under one second of received audio, so latency control never
  // arms and every frame is played.
  constexpr int kFrames = 48;
  constexpr int kBufferMs = 200;
  const std::vector<Packet> packets = EncodeTone(kFrames, 1000, kAmplitude);
  const std::vector<int16_t> reference = DecodeAll(packets);

  Listener listener;
  AudioRender render;
  render.set_instance(&listener);
  render.set_state_callback(&Listener::OnState);
  render.set_waveform_callback(&Listener::OnWaveform);
  render.set_stream_type(talvor::StreamType::Live);
  render.SetBufferTime(kBufferMs);
  ASSERT_TRUE(render.Init());
  render.SetVolume(100);
  ASSERT_TRUE(render.Start());
  // The render thread empties the queue as its cycle begins.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // Gain 100 for frames 0-21, 50 for 22-30, muted for 31-39, unmuted (50) after.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * i));
    if (i == 22) {
      render.SetVolume(50);
    } else if (i == 31) {
      render.SetMute();
    } else if (i == 40) {
      render.SetUnMute();
    }
    render.DoPacket(
        audio_test::NewAudioFrame(packets[i], static_cast<uint32_t>(i * kFrameSamples)));
    ++listener.frames_fed;
  }
  // Let the queue play out (about the buffer time), then stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(kBufferMs + 600));
  const uint64_t dropped = render.stats()->dropped_frames;
  render.Stop();
  render.UnInit();

  // Buffering held playback until more than 200 ms, less twice what the
  // device buffers (its latency, and its next pull up to that later), had
  // arrived.
  const int64_t device_ms = AudioRender::DeviceLatencyFor(kBufferMs / 1000.0f) / 1'000'000;
  EXPECT_GT(listener.fed_when_playing, (kBufferMs - 2 * device_ms) / 20);
  EXPECT_EQ(dropped, 0u);
  EXPECT_EQ(listener.waveforms, kFrames);

  // The capture: silence until the first sound is due, then the decoded
  // tone, each 10 ms block under one gain but for the blocks where a pull
  // under a new gain begins.
  const std::vector<int16_t> captured = ReadCapture(path);
  std::remove(path.c_str());
  const auto tone =
      std::search(captured.begin(), captured.end(), reference.begin(), reference.begin() + kBlock);
  ASSERT_NE(tone, captured.end()) << "the tone's start was not played at full gain";
  const auto offset = static_cast<size_t>(tone - captured.begin());
  // As long as buffering held playback, less what the device buffers ahead
  // (48 kHz, two channels: 96 samples a millisecond).
  EXPECT_GE(offset, static_cast<size_t>(kBufferMs - 2 * device_ms) * 96)
      << "silence while the buffer time of audio arrives";
  EXPECT_TRUE(std::all_of(captured.begin(), tone, [](int16_t v) { return v == 0; }));
  ASSERT_GE(captured.size() - offset, reference.size());

  std::vector<int> phases;
  int mixed = 0;
  for (size_t at = 0; at + kBlock <= reference.size(); at += kBlock) {
    const int gain = GainOf(&captured[offset + at], &reference[at], kBlock);
    if (gain == -1) {
      ++mixed;
    } else if (phases.empty() || phases.back() != gain) {
      phases.push_back(gain);
    }
  }
  EXPECT_EQ(phases, (std::vector<int>{100, 50, 0, 50}));
  EXPECT_LE(mixed, 3) << "blocks under no one gain, beyond the three changes of gain";

  // And the tone itself: 1 kHz at the encoded level.
  const std::vector<int16_t> second(reference.begin() + 48000, reference.begin() + 48000 + 9600);
  int crossings = 0;
  for (size_t i = 2; i < second.size(); i += 2) {
    crossings += (second[i - 2] < 0) != (second[i] < 0) ? 1 : 0;
  }
  EXPECT_NEAR(crossings, 200, 4);  // 100 ms of 1 kHz, left channel
  EXPECT_NEAR(audio_test::Rms(second.data(), second.size()), kAmplitude / std::sqrt(2.0),
              kAmplitude * 0.1);
}

}  // namespace
