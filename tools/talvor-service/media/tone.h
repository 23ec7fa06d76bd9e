// The generated sound: a quiet 440 Hz tone with a louder 880 Hz beep of
// 100 ms at the start of every second, 48 kHz stereo, and its Opus encoder
// (20 ms frames, RFC 7587 payloads).

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_TONE_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_TONE_H_

#include <opus/opus.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace service::media {

inline constexpr int kToneHz = 440;
inline constexpr int kBeepHz = 880;
inline constexpr int kBeepMs = 100;

// Fills `samples` stereo samples (interleaved) starting at absolute sample
// `first_sample` of the tone's timeline: the same sample index always gives
// the same sound, so a recording is the same in every window.
void FillTone(int64_t first_sample, int samples, int16_t* interleaved);

class OpusFrameEncoder {
 public:
  // 48 kHz stereo. Null with `error` set when libopus refuses.
  static std::unique_ptr<OpusFrameEncoder> Create(int bitrate_bps, std::string* error);
  ~OpusFrameEncoder();

  // One 20 ms frame (960 stereo samples) into one Opus packet. False on an
  // encoder failure.
  bool Encode(const int16_t* interleaved, std::vector<uint8_t>* packet);

 private:
  explicit OpusFrameEncoder(OpusEncoder* encoder) : encoder_(encoder) {}
  OpusEncoder* encoder_;
};

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_TONE_H_
