// A source made in-process: the test pattern through the video encoder and
// the tone through Opus. Picture n and audio frame k depend only on n and k,
// so any window of a generated recording is the same every time it is made.

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_GENERATED_SOURCE_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_GENERATED_SOURCE_H_

#include <deque>
#include <memory>
#include <string>

#include "media/media_source.h"
#include "media/tone.h"
#include "media/video_encoder.h"

namespace service::media {

struct GeneratedSourceConfig {
  VideoEncoderConfig video;  // codec kNone: no video.
  bool audio = true;
  int audio_bitrate_bps = 64000;
  UnitRange video_frames;  // Picture indexes to send.
  UnitRange audio_frames;  // 20 ms frame indexes to send.
  // The clock on picture n reads clock_origin_ms + n / fps seconds.
  int64_t clock_origin_ms = 0;
  // From this picture on the video has this size (a new encoder, so new
  // parameter sets and a key frame); -1: never.
  int64_t size_change_picture = -1;
  int size_change_width = 0;
  int size_change_height = 0;
};

class GeneratedSource : public MediaSource {
 public:
  // Opens the encoders and encodes the first picture, so that info() holds
  // the parameter sets. Null with `error` set on failure.
  static std::unique_ptr<GeneratedSource> Create(const GeneratedSourceConfig& config,
                                                 std::string* error);

  const SourceInfo& info() const override { return info_; }
  bool Next(MediaUnit* unit) override;
  const std::string& error() const override { return error_; }

 private:
  explicit GeneratedSource(const GeneratedSourceConfig& config);
  // Encodes until a picture is out or the range is done; false on failure.
  bool FillVideo();
  // Drains the encoder and opens one for the new picture size.
  bool ChangeSize(std::vector<EncodedPicture>* out);
  bool NextVideo(MediaUnit* unit);
  bool NextAudio(MediaUnit* unit);

  GeneratedSourceConfig config_;
  SourceInfo info_;
  std::string error_;
  std::unique_ptr<VideoEncoder> video_encoder_;
  std::unique_ptr<OpusFrameEncoder> audio_encoder_;
  int64_t next_picture_;  // Next picture to draw and encode.
  int64_t next_audio_;    // Next audio frame to encode.
  bool flushed_ = false;
  std::deque<EncodedPicture> pictures_;  // Encoded, not yet handed out.
};

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_GENERATED_SOURCE_H_
