#include "audio/audio_decoder.h"

#include <opus/opus.h>

#include <climits>
#include <cstring>

AudioDecoder::~AudioDecoder() {
  Close();
}

void AudioDecoder::CreateFormatDescription(talvor::AudioParameter parameter) {
  parameter_ = parameter;
}

bool AudioDecoder::Open() {
  if (!is_opus()) {
    return false;
  }
  Close();
  int error = OPUS_OK;
  decoder_ = opus_decoder_create(parameter_.sample_rate, parameter_.channels, &error);
  if (error != OPUS_OK) {
    // libopus reports the error without a decoder; free anything regardless.
    Close();
    return false;
  }
  return decoder_ != nullptr;
}

void AudioDecoder::Decompression(const uint8_t* data, uint32_t size) {
  if (!is_opus()) {
    return;
  }
  std::memset(pcm_, 0, sizeof(pcm_));
  length_ = 0;
  // An Opus packet has at least one byte (RFC 6716, section 3.4); libopus
  // would take a null or empty one as a lost packet and invent audio.
  if (decoder_ == nullptr || data == nullptr || size == 0 || size > INT32_MAX) {
    return;
  }
  const int frames =
      opus_decode(decoder_, data, static_cast<opus_int32>(size), pcm_, kMaxFrames, 0);
  if (frames <= 0) {
    return;
  }
  const int samples = frames * parameter_.channels;
  length_ = samples * static_cast<int32_t>(sizeof(int16_t));

  // Twice the mean sample value, summed in single precision.
  float sum = 0;
  for (int i = 0; i < samples; ++i) {
    sum += static_cast<float>(pcm_[i]);
  }
  const int32_t level = static_cast<int32_t>(sum * 2 / static_cast<float>(samples));
  average_point_ = static_cast<int16_t>(static_cast<uint16_t>(level));
}

void AudioDecoder::Close() {
  if (decoder_ != nullptr) {
    opus_decoder_destroy(decoder_);
    decoder_ = nullptr;
  }
}
