// AudioDecoder: one Opus packet at a time into 16-bit interleaved PCM, with a
// level value of the decoded packet (the average point) for the host's audio
// graph.
//
// Threads: CreateFormatDescription, Open and Close on the thread that starts
// and stops the audio render; Decompression and the getters on the output
// device's callback thread. The render closes its output before it closes the
// decoder, so the two never overlap and the decoder takes no lock.

#ifndef SDK_AUDIO_AUDIO_DECODER_H_
#define SDK_AUDIO_AUDIO_DECODER_H_

#include <cstdint>

#include "packet.h"

struct OpusDecoder;

class AudioDecoder {
 public:
  // The longest Opus packet, 120 ms, at 48 kHz.
  static constexpr int kMaxFrames = 5760;
  static constexpr int kMaxChannels = 2;

  AudioDecoder() = default;
  ~AudioDecoder();

  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  void CreateFormatDescription(talvor::AudioParameter parameter);
  // Creates the libopus decoder for the described format; false for a format
  // other than Opus or parameters libopus rejects. A decoder already open is
  // closed first.
  bool Open();
  // Decodes one packet. Afterwards GetLength() is the PCM byte count, 0 when
  // the packet could not be decoded (the buffer then holds silence and the
  // average point keeps the value of the last good packet). Does nothing for
  // a format other than Opus.
  void Decompression(const uint8_t* data, uint32_t size);
  int32_t GetLength() const { return length_; }
  // The PCM of the latest decode; valid until the next Decompression.
  const uint8_t* GetBytes() const { return reinterpret_cast<const uint8_t*>(pcm_); }
  int32_t GetAveragePoint() const { return average_point_; }
  void Close();

 private:
  bool is_opus() const { return parameter_.coding_format == talvor::AudioCodingFormat::Opus; }

  int16_t pcm_[kMaxFrames * kMaxChannels] = {};
  OpusDecoder* decoder_ = nullptr;
  talvor::AudioParameter parameter_ = {};
  int32_t length_ = 0;
  int16_t average_point_ = 0;
};

#endif  // SDK_AUDIO_AUDIO_DECODER_H_
