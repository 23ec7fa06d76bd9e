// VideoRender: queues, paces, decodes and presents video frames. Minimal until
// the video pipeline lands.

#ifndef SDK_VIDEO_VIDEO_RENDER_H_
#define SDK_VIDEO_VIDEO_RENDER_H_

#include <cstdint>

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
  // Playback timeline from the session description, in 90 kHz RTP units.
  void SetTimeline(int64_t presentation_start, int64_t range_start, int64_t range_end) {
    (void)presentation_start;
    (void)range_start;
    (void)range_end;
  }
  void SetOrientation(int orientation, int rotation, int mirror_horizontal, int mirror_vertical) {
    orientation_ = orientation;
    rotate_ = rotation;
    (void)mirror_horizontal;
    (void)mirror_vertical;
  }
  // H.264 parameter sets of the session description (copied).
  void SetParameterSets(const uint8_t* sps, int sps_size, const uint8_t* pps, int pps_size) {
    (void)sps;
    (void)sps_size;
    (void)pps;
    (void)pps_size;
  }

  // Read by the statistics thread.
  float duration() const { return 0; }  // Seconds of media played.
  float latency() const { return 0; }   // Seconds.
  int video_width() const { return 0; }
  int video_height() const { return 0; }
  int display_width() const { return 0; }
  int display_height() const { return 0; }
  int orientation() const { return orientation_; }
  int rotate() const { return rotate_; }
  // Frames decoded since the last call; the count restarts at 0.
  int TakeFrameCount() { return 0; }
  int64_t dropped_frames() const { return 0; }

 private:
  float buffer_time_ = 0;
  talvor::VideoCodingFormat coding_format_ = talvor::VideoCodingFormat::None;
  talvor::VideoCodec codec_ = talvor::VideoCodec::None;
  int orientation_ = 0;
  int rotate_ = 0;
};

#endif  // SDK_VIDEO_VIDEO_RENDER_H_
