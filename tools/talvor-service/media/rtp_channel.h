// One RTP stream of a connection: sequence numbers, SRTP protection and the
// interleaved framing.
//
// The receiver authenticates and decrypts over a header it rebuilds itself:
// 0x80; marker | payload type & 0x7F; the sequence number and the timestamp
// least significant byte first; the channel's SSRC in network order. The
// tag is computed over that form; the packet then goes out with its
// ordinary network-order RTP header behind "$", the channel number and a
// 16-bit big-endian length. Because libsrtp sees the byte-swapped sequence
// number on both sides, its packet index is (ROC << 16) | swapped sequence
// number, and the first packet's index is the announced initial index.
//
// Not thread-safe: one session thread owns a channel.

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_RTP_CHANNEL_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_RTP_CHANNEL_H_

#include <srtp2/srtp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/rtp_packetizer.h"

namespace service::media {

inline constexpr size_t kInterleavedPrefixSize = 4;
inline constexpr size_t kRtpHeaderSize = 12;
// The receiver's packet buffer: a longer packet ends its receive loop.
inline constexpr size_t kMaxRtpPacketSize = 8192;
inline constexpr size_t kMasterKeySize = 30;  // 16-byte key, 14-byte salt.

enum class SrtpSuite { kNone, kAesCm128HmacSha1_32, kAesCm128HmacSha1_80 };

// "AES_CM_128_HMAC_SHA1_32", "AES_CM_128_HMAC_SHA1_80"; kNone has no name.
const char* SrtpSuiteName(SrtpSuite suite);
// Any name but the two suites (an unprotected video stream) is kNone.
SrtpSuite SrtpSuiteFromName(std::string_view name);

// One medium of a connection, as its session description announces it and
// as the media plane sends it: the single record both planes take these
// values from. The master key is wiped when the record goes.
struct ChannelParams {
  ChannelParams() = default;
  ~ChannelParams();
  ChannelParams(const ChannelParams&) = default;
  ChannelParams& operator=(const ChannelParams&) = default;

  uint8_t channel = 0;       // Interleaved channel: the media section's order.
  uint8_t payload_type = 0;  // The "m=" format; its low 7 bits go on the wire.
  uint32_t ssrc = 0;
  std::array<uint8_t, kMasterKeySize> master_key{};
  SrtpSuite suite = SrtpSuite::kNone;
  uint64_t initial_index = 0;  // 48 bits, as "a=num:" announces it.
};

// Random SSRC, master key and initial index (random sequence number, a
// small random rollover counter) from the OpenSSL generator. False when the
// generator fails.
bool RandomChannelParams(uint8_t channel,
                         uint8_t payload_type,
                         SrtpSuite suite,
                         ChannelParams* params);

// The wire sequence number of the first packet for an initial index.
uint16_t FirstSequenceNumber(uint64_t initial_index);

// libsrtp is initialised once per process and never shut down here: a
// player in the same process may use it too, and may have initialised it
// first. False when srtp_init fails.
bool EnsureSrtpInitialised();

// The SRTP policy of a channel's suite and SSRC, over `key` (30 bytes that
// must outlive the srtp_create that reads them). RTCP is not protected.
srtp_policy_t ChannelPolicy(const ChannelParams& params, uint8_t* key);

class RtpChannel {
 public:
  // Creates the sender context for the suite (audio callers pass the 32-bit
  // suite). Null with `error` set when libsrtp refuses.
  static std::unique_ptr<RtpChannel> Create(const ChannelParams& params, std::string* error);
  ~RtpChannel();

  RtpChannel(const RtpChannel&) = delete;
  RtpChannel& operator=(const RtpChannel&) = delete;

  enum class Result { kOk, kTooLong, kProtectFailed };
  // Writes the prefixed, protected packet for `payload` into `out` and
  // advances the sequence number. kTooLong (nothing consumed) when the RTP
  // packet would pass kMaxRtpPacketSize.
  Result BuildPacket(const RtpPayload& payload, uint32_t timestamp, std::vector<uint8_t>* out);

  const ChannelParams& params() const { return params_; }
  uint16_t next_sequence_number() const { return sequence_number_; }
  // Leaves `count` sequence numbers unused: the receiver sees the gap of
  // packets a relayed sender lost.
  void SkipSequenceNumbers(uint16_t count) { sequence_number_ += count; }
  bool protected_stream() const { return session_ != nullptr; }
  // Bytes of authentication tag at the end of each protected packet.
  size_t tag_size() const;

 private:
  explicit RtpChannel(const ChannelParams& params);

  ChannelParams params_;  // master_key wiped once the context holds it.
  srtp_t session_ = nullptr;
  uint16_t sequence_number_ = 0;
  std::vector<uint8_t> work_;  // Client-form header, payload, trailer room.
};

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_RTP_CHANNEL_H_
