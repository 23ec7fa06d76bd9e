// VideoPacket: the video RTP channel. It holds the chosen video coding
// format, the video stream's SSRC, as the session description announces it,
// and the SRTP receive context that unprotects its packets (present only when
// the stream's crypto suite is "AES_CM_128_HMAC_SHA1_80").
//
// Thread: the pull stream's stream thread sets it up after each handshake and
// reads it for every packet; Init and UnInit run while that thread is idle.

#ifndef SDK_VIDEO_VIDEO_PACKET_H_
#define SDK_VIDEO_VIDEO_PACKET_H_

#include <srtp2/srtp.h>

#include <cstdint>

#include "packet.h"
#include "srtp_context.h"

class VideoPacket {
 public:
  VideoPacket() = default;
  ~VideoPacket();

  VideoPacket(const VideoPacket&) = delete;
  VideoPacket& operator=(const VideoPacket&) = delete;

  bool Init();
  // Releases the context, as clear_ctx does. Safe twice.
  void UnInit();

  void set_coding_format(talvor::VideoCodingFormat format) { coding_format_ = format; }
  talvor::VideoCodingFormat coding_format() const { return coding_format_; }

  uint32_t ssrc() const { return ssrc_; }  // Host byte order.
  void set_ssrc(uint32_t ssrc) { ssrc_ = ssrc; }

  // The SRTP receive session, or null.
  srtp_t ctx() const { return ctx_.session(); }
  // Creates the session from `policy` (a context still present is dropped
  // first). True when libsrtp accepts the policy.
  bool create_ctx(srtp_policy_t policy);
  void clear_ctx();
  // Positions the session at the 48-bit join index of the stream; nothing
  // without a session. False when the session could not be positioned.
  bool UpdateIndex(unsigned long long index);

 private:
  talvor::VideoCodingFormat coding_format_ = talvor::VideoCodingFormat::None;
  uint32_t ssrc_ = 0;
  SrtpContext ctx_;
};

#endif  // SDK_VIDEO_VIDEO_PACKET_H_
