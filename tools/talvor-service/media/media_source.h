// The interface every media source offers a session: what it carries, then
// its units in send order. Sources are made per connection and used on the
// session's thread only.

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_MEDIA_SOURCE_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_MEDIA_SOURCE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "media/media_unit.h"
#include "media/rtp_packetizer.h"

namespace service::media {

struct SourceInfo {
  VideoCodec video = VideoCodec::kNone;
  bool audio = false;
  int width = 0;
  int height = 0;
  int fps = 0;
  std::vector<uint8_t> sps;              // H.264, without start code.
  std::vector<uint8_t> pps;              // H.264, without start code.
  std::vector<uint8_t> sequence_header;  // AV1, the OBU with its size field.
  std::string video_encoder;             // e.g. "libx264", or "file".
};

class MediaSource {
 public:
  virtual ~MediaSource() = default;

  // Known once the source is made, before the first unit: the session
  // description needs the parameter sets.
  virtual const SourceInfo& info() const = 0;

  // The next unit: audio and video interleaved by time. False at the end of
  // a recording's window, or on a failure (then error() says why).
  virtual bool Next(MediaUnit* unit) = 0;
  virtual const std::string& error() const = 0;
};

// Unit indexes [first, end) of one medium; end -1: no end (live).
struct UnitRange {
  int64_t first = 0;
  int64_t end = -1;
  bool empty() const { return end >= 0 && end <= first; }
  bool contains(int64_t index) const { return index >= first && (end < 0 || index < end); }
};

// Makes sure a key frame carries what a receiver joining there needs: the
// SPS and PPS before an H.264 IDR picture, the sequence header before an
// AV1 key frame (then the unit opens a coded video sequence).
void PrependParameterSets(const SourceInfo& info, MediaUnit* unit);

// Fills `info`'s SPS/PPS or sequence header from a key frame's parts when
// they are still empty.
void TakeParameterSets(const MediaUnit& unit, SourceInfo* info);

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_MEDIA_SOURCE_H_
