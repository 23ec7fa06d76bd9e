#include "media/tone.h"

#include <cmath>
#include <numbers>

#include "media/media_unit.h"

namespace service::media {
namespace {

constexpr int kMaxOpusPacket = 1275;  // RFC 6716 §3.4.

}  // namespace

void FillTone(int64_t first_sample, int samples, int16_t* interleaved) {
  constexpr int64_t kBeepSamples = int64_t{kAudioClockRate} * kBeepMs / 1000;
  for (int i = 0; i < samples; ++i) {
    const int64_t n = first_sample + i;
    const bool beep = n % kAudioClockRate < kBeepSamples;
    const int hz = beep ? kBeepHz : kToneHz;
    const double amplitude = beep ? 0.5 : 0.15;
    // The phase is taken modulo one period so that it stays exact on long runs.
    const double phase = static_cast<double>((n * hz) % kAudioClockRate) / kAudioClockRate;
    const auto value = static_cast<int16_t>(
        std::lround(amplitude * 32767.0 * std::sin(2 * std::numbers::pi * phase)));
    interleaved[2 * i] = value;
    interleaved[2 * i + 1] = value;
  }
}

std::unique_ptr<OpusFrameEncoder> OpusFrameEncoder::Create(int bitrate_bps, std::string* error) {
  int status = OPUS_OK;
  OpusEncoder* encoder =
      opus_encoder_create(kAudioClockRate, 2, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &status);
  if (encoder == nullptr || status != OPUS_OK) {
    *error = std::string("opus_encoder_create: ") + opus_strerror(status);
    return nullptr;
  }
  if (opus_encoder_ctl(encoder, OPUS_SET_BITRATE(bitrate_bps)) != OPUS_OK) {
    opus_encoder_destroy(encoder);
    *error = "opus: bitrate refused";
    return nullptr;
  }
  // A test tone needs none of the encoder's search: at the lowest complexity
  // it costs a quarter, which counts when a recording is sent in a burst at
  // hundreds of times real time beside the player on a small machine.
  if (opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(0)) != OPUS_OK) {
    opus_encoder_destroy(encoder);
    *error = "opus: complexity refused";
    return nullptr;
  }
  return std::unique_ptr<OpusFrameEncoder>(new OpusFrameEncoder(encoder));
}

OpusFrameEncoder::~OpusFrameEncoder() {
  opus_encoder_destroy(encoder_);
}

bool OpusFrameEncoder::Encode(const int16_t* interleaved, std::vector<uint8_t>* packet) {
  packet->resize(kMaxOpusPacket);
  const opus_int32 size =
      opus_encode(encoder_, interleaved, kAudioSamplesPerFrame, packet->data(), kMaxOpusPacket);
  if (size < 0) {
    packet->clear();
    return false;
  }
  packet->resize(size);
  return true;
}

}  // namespace service::media
