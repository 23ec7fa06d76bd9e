// SrtpContext: one libsrtp receive session for one SSRC, owned by a media
// channel (SrtpChannel). It keeps its own copy of the policy and
// master key for as long as the session lives, because positioning the
// session at a join index (UpdateIndex) needs them again; the key copy is
// wiped when the session goes.
//
// Thread: created, used and cleared on the pull stream's stream thread only.

#ifndef SDK_SRTP_CONTEXT_H_
#define SDK_SRTP_CONTEXT_H_

#include <srtp2/srtp.h>

#include <cstdint>

// The two channel policies: the audio channel always uses AES-CM-128 with
// HMAC-SHA1 and a 32-bit tag, the video channel the 80-bit tag (libsrtp's RTP
// default). For both: the one given SSRC, RTP confidentiality and
// authentication, RTCP services none, a 128-packet replay window, no repeated
// transmissions. `master_key` (30 bytes: 16 of key, then 14 of salt) is
// referenced, not copied.
enum class SrtpTag { k32, k80 };
srtp_policy_t ChannelPolicy(SrtpTag tag, uint32_t ssrc, const uint8_t* master_key);

class SrtpContext {
 public:
  SrtpContext() = default;
  ~SrtpContext();

  SrtpContext(const SrtpContext&) = delete;
  SrtpContext& operator=(const SrtpContext&) = delete;

  // Creates the session from `policy` (srtp_create), replacing none: call
  // Clear() first. The policy and its key may be released afterwards.
  // False when libsrtp refuses the policy or the key does not fit.
  bool Create(const srtp_policy_t& policy);

  // Deallocates the session and wipes the key copy. Safe without a session.
  void Clear();

  // Makes the session estimate the packets that follow as a stream joined at
  // the 48-bit SRTP packet index `index` (rollover counter in bits 16-47,
  // sequence number in bits 0-15): the packet at `index` and every later one
  // authenticate, whatever the rollover counter and sequence part. Meant for
  // a fresh session. False without a session, for a policy that names no
  // specific SSRC, or when libsrtp refuses a step.
  bool UpdateIndex(uint64_t index);

  srtp_t session() const { return session_; }

 private:
  // Runs one packet at `index` through a throwaway sender session of the
  // same policy and unprotects it here, so that the replay database's current
  // index becomes `index`.
  bool PlaceDatabaseAt(uint64_t index);

  srtp_t session_ = nullptr;
  srtp_policy_t policy_{};  // First policy of the session; key points at key_.
  uint8_t key_[SRTP_MAX_KEY_LEN] = {};
};

#endif  // SDK_SRTP_CONTEXT_H_
