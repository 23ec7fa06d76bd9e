// One unit of coded media as a source hands it to the session: a video
// access unit or temporal unit, or one Opus packet.

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_MEDIA_UNIT_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_MEDIA_UNIT_H_

#include <cstdint>
#include <vector>

namespace service::media {

enum class MediaKind { kAudio, kVideo };

inline constexpr int kAudioClockRate = 48000;
inline constexpr int kVideoClockRate = 90000;
inline constexpr int kAudioSamplesPerFrame = 960;  // 20 ms at 48 kHz.

struct MediaUnit {
  MediaKind kind = MediaKind::kAudio;
  // Ticks of the medium's RTP clock since the source's origin.
  int64_t position = 0;
  bool key = false;
  // AV1: the unit opens a coded video sequence (sequence header + key frame).
  bool new_sequence = false;
  // H.264: NAL units without start codes. AV1: OBUs with their size field,
  // temporal delimiters removed. Opus: exactly one packet.
  std::vector<std::vector<uint8_t>> parts;
};

inline int ClockRate(MediaKind kind) {
  return kind == MediaKind::kAudio ? kAudioClockRate : kVideoClockRate;
}

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_MEDIA_UNIT_H_
