/*
 * Turns RTP payloads into interleaved, optionally SRTP-protected packets for one stream. Channel
 * parameters are drawn at random once, and a channel created from them derives its first sequence
 * number and rollover counter from the initial index. Each packet is built twice over: protected
 * behind a header with byte-swapped fields, then sent behind an ordinary network-order header. The
 * sequence number moves on only when a packet succeeds, and libsrtp's process-wide initialisation
 * is guarded by one mutex.
 */
#include "media/rtp_channel.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>
#include <mutex>

namespace service::media {
namespace {

constexpr char kSuite32[] = "AES_CM_128_HMAC_SHA1_32";
constexpr char kSuite80[] = "AES_CM_128_HMAC_SHA1_80";

void WriteRtpHeader(bool marker,
                    uint8_t payload_type,
                    uint16_t sequence_number,
                    uint32_t timestamp,
                    uint32_t ssrc,
                    bool lsb_first,
                    uint8_t* out) {
  // RTP version 2 with no padding, extension or contributing sources, so the header is always 12
  // bytes.
  out[0] = 0x80;
  out[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | (payload_type & 0x7F));
  if (lsb_first) {
    // Only the sequence number and timestamp change order; the SSRC below is in network order in
    // both forms. Number 0x3412 is written as 12 34, which libsrtp reads as 0x1234.
    out[2] = sequence_number & 0xFF;
    out[3] = sequence_number >> 8;
    for (int i = 0; i < 4; ++i) {
      out[4 + i] = (timestamp >> (8 * i)) & 0xFF;
    }
  } else {
    out[2] = sequence_number >> 8;
    out[3] = sequence_number & 0xFF;
    for (int i = 0; i < 4; ++i) {
      out[4 + i] = (timestamp >> (24 - 8 * i)) & 0xFF;
    }
  }
  for (int i = 0; i < 4; ++i) {
    out[8 + i] = (ssrc >> (24 - 8 * i)) & 0xFF;
  }
}

}  // namespace

const char* SrtpSuiteName(SrtpSuite suite) {
  switch (suite) {
    case SrtpSuite::kAesCm128HmacSha1_32:
      return kSuite32;
    case SrtpSuite::kAesCm128HmacSha1_80:
      return kSuite80;
    case SrtpSuite::kNone:
      break;
  }
  return "";
}

SrtpSuite SrtpSuiteFromName(std::string_view name) {
  if (name == kSuite32) {
    return SrtpSuite::kAesCm128HmacSha1_32;
  }
  if (name == kSuite80) {
    return SrtpSuite::kAesCm128HmacSha1_80;
  }
  return SrtpSuite::kNone;
}

bool RandomChannelParams(uint8_t channel,
                         uint8_t payload_type,
                         SrtpSuite suite,
                         ChannelParams* params) {
  // Four bytes for the SSRC, two for the sequence part of the index and one for the rollover
  // counter.
  uint8_t random[4 + 2 + 1];
  params->channel = channel;
  params->payload_type = payload_type;
  params->suite = suite;
  if (RAND_bytes(random, sizeof(random)) != 1 ||
      RAND_bytes(params->master_key.data(), static_cast<int>(params->master_key.size())) != 1) {
    return false;
  }
  params->ssrc = (uint32_t{random[0]} << 24) | (random[1] << 16) | (random[2] << 8) | random[3];
  // A joined stream's rollover counter is rarely zero; keep it small so the
  // index stays far from the 48-bit end.
  const uint64_t rollover = random[6] & 0x0F;
  // For example, last bytes 0x12, 0x34 and 0xA3 give rollover 3 and index 0x31234.
  params->initial_index = (rollover << 16) | (random[4] << 8) | random[5];
  return true;
}

ChannelParams::~ChannelParams() {
  OPENSSL_cleanse(master_key.data(), master_key.size());
}

// The policy only points at the key, so it must not be used after that buffer is gone or wiped. A
// suite of kNone would get the default policy here, which is why Create does not ask for one in
// that case.
srtp_policy_t ChannelPolicy(const ChannelParams& params, uint8_t* key) {
  srtp_policy_t policy;
  std::memset(&policy, 0, sizeof(policy));
  if (params.suite == SrtpSuite::kAesCm128HmacSha1_32) {
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtcp);
  } else {
    srtp_crypto_policy_set_rtp_default(&policy.rtp);
    srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
  }
  policy.rtcp.sec_serv = sec_serv_none;
  // Binds the policy to this one SSRC, the same one BuildPacket writes into the header and Create
  // names when it sets the rollover counter.
  policy.ssrc.type = ssrc_specific;
  policy.ssrc.value = params.ssrc;
  policy.key = key;
  policy.window_size = 128;
  // libsrtp then refuses to protect a second packet with an index already used, which would repeat
  // the key stream.
  policy.allow_repeat_tx = 0;
  return policy;
}

uint16_t FirstSequenceNumber(uint64_t initial_index) {
  // Undoes the swap that the protected header applies: index 0x31234 has low bits 0x1234, so the
  // first wire number is 0x3412 and libsrtp sees 0x1234 again. The rollover part, 3, is handed
  // over separately in Create.
  const uint16_t swapped = initial_index & 0xFFFF;
  return static_cast<uint16_t>((swapped >> 8) | (swapped << 8));
}

namespace {

std::mutex g_srtp_init_mutex;

// srtp_init answers bad_param when its module is loaded already, that is
// when a player in the same process initialised libsrtp first: usable.
bool InitSrtpLocked() {
  const srtp_err_status_t status = srtp_init();
  return status == srtp_err_status_ok || status == srtp_err_status_bad_param;
}

}  // namespace

bool EnsureSrtpInitialised() {
  static bool ok = false;
  std::lock_guard<std::mutex> lock(g_srtp_init_mutex);
  // Only success is remembered, so a failed initialisation is tried again on the next call.
  if (!ok) {
    ok = InitSrtpLocked();
  }
  return ok;
}

RtpChannel::RtpChannel(const ChannelParams& params)
    : params_(params), sequence_number_(FirstSequenceNumber(params.initial_index)) {}

RtpChannel::~RtpChannel() {
  if (session_ != nullptr) {
    srtp_dealloc(session_);
  }
  // Covers the paths where Create fails before it reaches its own wipe.
  OPENSSL_cleanse(params_.master_key.data(), params_.master_key.size());
}

std::unique_ptr<RtpChannel> RtpChannel::Create(const ChannelParams& params, std::string* error) {
  std::unique_ptr<RtpChannel> channel(new RtpChannel(params));
  if (params.suite != SrtpSuite::kNone) {
    if (!EnsureSrtpInitialised()) {
      *error = "srtp_init failed";
      return nullptr;
    }
    // Uses the channel's own copy of the key, which stays in place through both attempts to create
    // the session and is wiped below.
    srtp_policy_t policy = ChannelPolicy(params, channel->params_.master_key.data());
    if (srtp_create(&channel->session_, &policy) != srtp_err_status_ok) {
      // A player in this process may have shut libsrtp down since: once more
      // after initialising it again (srtp_init runs slow self-tests, so only
      // on this path).
      channel->session_ = nullptr;
      bool again = false;
      {
        std::lock_guard<std::mutex> lock(g_srtp_init_mutex);
        again = InitSrtpLocked();
      }
      if (!again || srtp_create(&channel->session_, &policy) != srtp_err_status_ok) {
        channel->session_ = nullptr;
        *error = "srtp_create refused the policy";
        return nullptr;
      }
    }
    // A pending rollover counter is taken by the first protected packet.
    const uint32_t rollover = static_cast<uint32_t>(params.initial_index >> 16);
    // A new stream starts with rollover 0, so only another value has to be set.
    if (rollover != 0 &&
        srtp_set_stream_roc(channel->session_, params.ssrc, rollover) != srtp_err_status_ok) {
      *error = "srtp_set_stream_roc failed";
      return nullptr;
    }
  }
  OPENSSL_cleanse(channel->params_.master_key.data(), channel->params_.master_key.size());
  // srtp_protect works in place and appends its tag, so the buffer has trailer room beyond the
  // largest packet. It is sized once and reused for each packet.
  channel->work_.resize(kRtpHeaderSize + kMaxRtpPacketSize + SRTP_MAX_TRAILER_LEN);
  return channel;
}

size_t RtpChannel::tag_size() const {
  switch (params_.suite) {
    case SrtpSuite::kAesCm128HmacSha1_32:
      return 4;
    case SrtpSuite::kAesCm128HmacSha1_80:
      return 10;
    case SrtpSuite::kNone:
      break;
  }
  return 0;
}

RtpChannel::Result RtpChannel::BuildPacket(const RtpPayload& payload,
                                           uint32_t timestamp,
                                           std::vector<uint8_t>* out) {
  // The tag is counted before it exists, so the limit applies to the packet as sent: with the
  // 80-bit suite 12 + 10 bytes are overhead and 8170 remain for the payload.
  const size_t packet_size = kRtpHeaderSize + payload.bytes.size() + tag_size();
  if (packet_size > kMaxRtpPacketSize) {
    return Result::kTooLong;
  }
  uint8_t* work = work_.data();
  WriteRtpHeader(payload.marker, params_.payload_type, sequence_number_, timestamp, params_.ssrc,
                 /*lsb_first=*/true, work);
  if (!payload.bytes.empty()) {
    std::memcpy(work + kRtpHeaderSize, payload.bytes.data(), payload.bytes.size());
  }
  int length = static_cast<int>(kRtpHeaderSize + payload.bytes.size());
  // On success length has grown by the tag; without a session the packet stays in the clear. A
  // failure leaves the sequence number as it was.
  if (session_ != nullptr && srtp_protect(session_, work, &length) != srtp_err_status_ok) {
    return Result::kProtectFailed;
  }
  out->resize(kInterleavedPrefixSize + length);
  uint8_t* packet = out->data();
  packet[0] = '$';
  packet[1] = params_.channel;
  // The length covers the RTP packet but not these four prefix bytes, and the size check above
  // keeps it within 16 bits.
  packet[2] = static_cast<uint8_t>(length >> 8);
  packet[3] = static_cast<uint8_t>(length & 0xFF);
  WriteRtpHeader(payload.marker, params_.payload_type, sequence_number_, timestamp, params_.ssrc,
                 /*lsb_first=*/false, packet + kInterleavedPrefixSize);
  // Takes the encrypted payload and the tag but not the header, which differs between the two
  // forms.
  std::memcpy(packet + kInterleavedPrefixSize + kRtpHeaderSize, work + kRtpHeaderSize,
              length - kRtpHeaderSize);
  // Wraps from 65535 to 0 as RTP numbers do.
  ++sequence_number_;
  return Result::kOk;
}

}  // namespace service::media
