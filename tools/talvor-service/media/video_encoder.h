// Low-latency video encoding through libavcodec: H.264 with libx264
// (baseline, zerolatency, no B-frames, the configured slices per picture,
// parameter sets repeated on key frames) or AV1 with the first encoder that opens among
// libsvtav1, libaom-av1 and librav1e, each in its real-time mode.

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_VIDEO_ENCODER_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_VIDEO_ENCODER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/rtp_packetizer.h"
#include "media/test_pattern.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace service::media {

struct VideoEncoderConfig {
  VideoCodec codec = VideoCodec::kH264;
  int width = 1280;
  int height = 720;
  int fps = 30;
  int bitrate_kbps = 2500;
  int keyframe_interval_frames = 60;
  int slices = 1;  // H.264: slices per picture.
  // AV1 with libaom: pictures as a frame header and this many tile groups
  // (one tile column each) rather than one frame OBU; 1: one frame OBU.
  int av1_tile_groups = 1;
  // AV1 only: a libavcodec encoder name to use instead of the probe order.
  std::string av1_encoder;
};

struct EncodedPicture {
  int64_t frame_index = 0;
  bool key = false;
  std::vector<uint8_t> data;  // Annex B (H.264) or a low-overhead OBU stream (AV1).
};

class VideoEncoder {
 public:
  static std::unique_ptr<VideoEncoder> Open(const VideoEncoderConfig& config, std::string* error);
  ~VideoEncoder();

  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // The libavcodec encoder that opened, e.g. "libx264".
  const std::string& name() const { return name_; }

  // The picture to draw the next frame into; valid until Encode.
  bool NextPicture(PictureView* picture);
  // Encodes the drawn picture as `frame_index` and appends every picture the
  // encoder finished. False on an encoder failure.
  bool Encode(int64_t frame_index, bool force_key, std::vector<EncodedPicture>* out);
  // Drains the encoder at the end of a recording.
  bool Flush(std::vector<EncodedPicture>* out);

  // Names tried for AV1, in order, and whether this build has each.
  static std::vector<std::string> Av1EncoderNames();

 private:
  VideoEncoder() = default;
  bool Receive(std::vector<EncodedPicture>* out);

  std::string name_;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
};

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_VIDEO_ENCODER_H_
