// VideoRender: queues, paces, decodes and presents video frames. Minimal until
// the video pipeline lands.

#ifndef SDK_VIDEO_VIDEO_RENDER_H_
#define SDK_VIDEO_VIDEO_RENDER_H_

#include "packet.h"

class VideoRender {
 public:
  bool Init();
  void UnInit();
  void Stop();
  void SetBufferTime(int ms) { buffer_time_ = static_cast<float>(ms) / 1000.0f; }
  float buffer_time() const { return buffer_time_; }
  void set_video_coding_format(talvor::VideoCodingFormat format) { coding_format_ = format; }
  void set_codec(talvor::VideoCodec codec) { codec_ = codec; }
  // Clears the per-connection state (picture format and sizes, parameter
  // sets, key-frame flag, orientation, AV1 sequence header), keeping the
  // buffer time.
  void ResetConnectionState() {}

 private:
  float buffer_time_ = 0;
  talvor::VideoCodingFormat coding_format_ = talvor::VideoCodingFormat::None;
  talvor::VideoCodec codec_ = talvor::VideoCodec::None;
};

#endif  // SDK_VIDEO_VIDEO_RENDER_H_
