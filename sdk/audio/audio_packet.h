// AudioPacket: the audio RTP channel. It holds the audio stream's SSRC, as
// the session description announces it, and the SRTP receive context that
// unprotects its packets.
//
// Thread: the pull stream's stream thread sets it up after each handshake and
// reads it for every packet; Init and UnInit run while that thread is idle.

#ifndef SDK_AUDIO_AUDIO_PACKET_H_
#define SDK_AUDIO_AUDIO_PACKET_H_

#include <srtp2/srtp.h>

#include <cstdint>

#include "srtp_context.h"

class AudioPacket {
 public:
  AudioPacket() = default;
  ~AudioPacket();

  AudioPacket(const AudioPacket&) = delete;
  AudioPacket& operator=(const AudioPacket&) = delete;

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

#endif  // SDK_AUDIO_AUDIO_PACKET_H_
