// VideoPacket: the video RTP channel, an SrtpChannel that also holds the
// chosen video coding format. Its context is present only when the stream's
// crypto suite is "AES_CM_128_HMAC_SHA1_80".
//
// Thread: as SrtpChannel's, the stream thread's.

#ifndef SDK_VIDEO_VIDEO_PACKET_H_
#define SDK_VIDEO_VIDEO_PACKET_H_

#include "packet.h"
#include "srtp_channel.h"

class VideoPacket final : public SrtpChannel {
 public:
  void set_coding_format(talvor::VideoCodingFormat format) { coding_format_ = format; }
  talvor::VideoCodingFormat coding_format() const { return coding_format_; }

 private:
  talvor::VideoCodingFormat coding_format_ = talvor::VideoCodingFormat::None;
};

#endif  // SDK_VIDEO_VIDEO_PACKET_H_
