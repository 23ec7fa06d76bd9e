// VideoPacket: the video RTP channel. Minimal until the SRTP channel lands.

#ifndef SDK_VIDEO_VIDEO_PACKET_H_
#define SDK_VIDEO_VIDEO_PACKET_H_

#include "packet.h"

class VideoPacket {
 public:
  bool Init();
  void UnInit();
  void set_coding_format(talvor::VideoCodingFormat format) { coding_format_ = format; }
  talvor::VideoCodingFormat coding_format() const { return coding_format_; }

 private:
  talvor::VideoCodingFormat coding_format_ = talvor::VideoCodingFormat::None;
};

#endif  // SDK_VIDEO_VIDEO_PACKET_H_
