// Opus packets made with the real libopus encoder, and their reference decode.

#ifndef TESTS_AUDIO_OPUS_FIXTURE_H_
#define TESTS_AUDIO_OPUS_FIXTURE_H_

#include <opus/opus.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "packet.h"

namespace audio_test {

using Packet = std::vector<uint8_t>;

constexpr int kSampleRate = 48000;
constexpr int kFrameSamples = 960;  // 20 ms per channel
// One 20 ms packet decoded: 960 samples x 2 channels x 2 bytes = 3840 bytes.
constexpr int kFrameBytes = kFrameSamples * 2 * 2;

// `count` 20 ms stereo packets of a continuous sine of `hz` and `amplitude`,
// encoded at 128 kbit/s.
inline std::vector<Packet> EncodeTone(int count, double hz, double amplitude) {
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(kSampleRate, 2, OPUS_APPLICATION_AUDIO, &error);
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(128000));
  std::vector<Packet> packets;
  std::vector<int16_t> pcm(kFrameSamples * 2);
  uint8_t out[4000];
  for (int frame = 0; frame < count; ++frame) {
    for (int i = 0; i < kFrameSamples; ++i) {
      // Counts samples across packets, so the sine's phase runs on without a jump at packet edges:
      // frame 1 begins at 960 / 48000 = 0.02 s.
      const double t = static_cast<double>(frame * kFrameSamples + i) / kSampleRate;
      const auto sample = static_cast<int16_t>(amplitude * std::sin(2 * std::numbers::pi * hz * t));
      pcm[2 * i] = sample;
      pcm[2 * i + 1] = sample;
    }
    // The frame size is given per channel, although `pcm` holds twice as many values.
    const int bytes = opus_encode(encoder, pcm.data(), kFrameSamples, out, sizeof(out));
    packets.emplace_back(out, out + bytes);
  }
  opus_encoder_destroy(encoder);
  return packets;
}

// The interleaved PCM a fresh decoder makes of `packets` in order.
inline std::vector<int16_t> DecodeAll(const std::vector<Packet>& packets) {
  int error = 0;
  // One decoder serves all the packets, because Opus carries state from each packet into the next.
  OpusDecoder* decoder = opus_decoder_create(kSampleRate, 2, &error);
  std::vector<int16_t> pcm;
  // Room for 120 ms per channel at 48 kHz, the longest Opus packet.
  std::vector<int16_t> frame(5760 * 2);
  for (const Packet& packet : packets) {
    const int n = opus_decode(decoder, packet.data(), static_cast<opus_int32>(packet.size()),
                              frame.data(), 5760, 0);
    // `n` is per channel, so a 960-sample packet appends 1920 values; what lies beyond them in
    // `frame` is stale.
    pcm.insert(pcm.end(), frame.begin(), frame.begin() + 2 * n);
  }
  opus_decoder_destroy(decoder);
  return pcm;
}

inline talvor::FramePtr NewAudioFrame(const Packet& packet, uint32_t timestamp) {
  return talvor::NewFrame(talvor::MediaType::Audio, packet.data(),
                          static_cast<uint32_t>(packet.size()), timestamp);
}

// `count` is in single values, not stereo pairs: {3, -4} with count 2 gives sqrt(25 / 2), about
// 3.54.
inline double Rms(const int16_t* samples, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    sum += static_cast<double>(samples[i]) * samples[i];
  }
  // No samples gives 0 rather than 0 / 0.
  return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

}  // namespace audio_test

#endif  // TESTS_AUDIO_OPUS_FIXTURE_H_
