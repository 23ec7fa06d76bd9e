// SrtpChannel: one media RTP channel of the pull stream. It holds the
// stream's SSRC, as the session description announces it, and the SRTP
// receive context that unprotects its packets (present only when the stream
// is protected). AudioPacket and VideoPacket are its two kinds.
//
// Thread: the pull stream's stream thread sets it up after each handshake and
// reads it for every packet; Init and UnInit run while that thread is idle.

#ifndef SDK_SRTP_CHANNEL_H_
#define SDK_SRTP_CHANNEL_H_

#include <srtp2/srtp.h>

#include <cstdint>

#include "srtp_context.h"

class SrtpChannel {
 public:
  SrtpChannel() = default;
  ~SrtpChannel();

  SrtpChannel(const SrtpChannel&) = delete;
  SrtpChannel& operator=(const SrtpChannel&) = delete;

  bool Init();
  // Releases the context, as clear_ctx does. Safe twice.
  void UnInit();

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
  uint32_t ssrc_ = 0;
  SrtpContext ctx_;
};

#endif  // SDK_SRTP_CHANNEL_H_
