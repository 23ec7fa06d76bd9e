#include "srtp_context.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kIndexMask = 0xFFFFFFFFFFFFull;  // 48-bit SRTP packet index.
constexpr int kRtpHeaderSize = 12;

// Bytes of master key and salt the policy's ciphers read from its key.
int PolicyKeyLength(const srtp_policy_t& policy) {
  return std::max(policy.rtp.cipher_key_len, policy.rtcp.cipher_key_len);
}

}  // namespace

srtp_policy_t ChannelPolicy(SrtpTag tag, uint32_t ssrc, const uint8_t* master_key) {
  srtp_policy_t policy{};
  policy.ssrc.type = ssrc_specific;
  policy.ssrc.value = ssrc;
  if (tag == SrtpTag::k32) {
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtcp);
  } else {
    srtp_crypto_policy_set_rtp_default(&policy.rtp);
    srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
  }
  policy.rtp.sec_serv = sec_serv_conf_and_auth;
  policy.rtcp.sec_serv = sec_serv_none;
  policy.key = const_cast<uint8_t*>(master_key);
  policy.window_size = 128;
  policy.allow_repeat_tx = 0;
  return policy;
}

SrtpContext::~SrtpContext() {
  Clear();
}

bool SrtpContext::Create(const srtp_policy_t& policy) {
  if (session_ != nullptr || policy.key == nullptr) {
    return false;
  }
  const int key_length = PolicyKeyLength(policy);
  if (key_length <= 0 || key_length > static_cast<int>(sizeof(key_))) {
    return false;
  }
  if (srtp_create(&session_, &policy) != srtp_err_status_ok) {
    session_ = nullptr;
    return false;
  }
  std::memcpy(key_, policy.key, key_length);
  policy_ = policy;
  policy_.key = key_;
  policy_.next = nullptr;
  return true;
}

void SrtpContext::Clear() {
  if (session_ != nullptr) {
    srtp_dealloc(session_);
    session_ = nullptr;
  }
  OPENSSL_cleanse(key_, sizeof(key_));
  policy_ = srtp_policy_t{};
}

bool SrtpContext::UpdateIndex(uint64_t index) {
  if (session_ == nullptr || policy_.ssrc.type != ssrc_specific) {
    return false;
  }
  index &= kIndexMask;
  // A fresh database already stands at index 0. Otherwise it is placed one
  // below the join index: the join packet then arrives one ahead, and the
  // estimate for every packet around it is taken from the right rollover
  // counter. libsrtp's own pending rollover counter is not enough: it glues
  // the counter to whatever sequence number the first packet carries, which
  // is wrong when that packet lies past a wrap from the join index.
  if (index == 0) {
    return true;
  }
  return PlaceDatabaseAt(index - 1);
}

bool SrtpContext::PlaceDatabaseAt(uint64_t index) {
  const uint32_t ssrc = policy_.ssrc.value;
  const uint32_t roc = static_cast<uint32_t>(index >> 16);
  const uint16_t seq = static_cast<uint16_t>(index & 0xFFFF);

  srtp_t sender = nullptr;
  if (srtp_create(&sender, &policy_) != srtp_err_status_ok) {
    return false;
  }
  // RFC 3550 §5.1 fixed header, no payload; room for the SRTP trailer.
  uint8_t packet[kRtpHeaderSize + SRTP_MAX_TRAILER_LEN] = {};
  packet[0] = 0x80;
  packet[2] = static_cast<uint8_t>(seq >> 8);
  packet[3] = static_cast<uint8_t>(seq);
  packet[8] = static_cast<uint8_t>(ssrc >> 24);
  packet[9] = static_cast<uint8_t>(ssrc >> 16);
  packet[10] = static_cast<uint8_t>(ssrc >> 8);
  packet[11] = static_cast<uint8_t>(ssrc);
  int length = kRtpHeaderSize;
  // A pending counter of 0 means "none"; both sides then start from 0 anyway.
  bool ok = srtp_set_stream_roc(sender, ssrc, roc) == srtp_err_status_ok &&
            srtp_protect(sender, packet, &length) == srtp_err_status_ok &&
            srtp_set_stream_roc(session_, ssrc, roc) == srtp_err_status_ok &&
            srtp_unprotect(session_, packet, &length) == srtp_err_status_ok;
  srtp_dealloc(sender);
  OPENSSL_cleanse(packet, sizeof(packet));
  return ok;
}
