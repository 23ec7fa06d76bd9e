// RTP payloads of one media unit: H.264 per RFC 6184 (single NAL unit
// packets and FU-A, and with aggregation STAP-A), AV1 per the AV1 RTP payload format (one OBU
// element per packet, Z/Y fragmentation), Opus one packet per RTP packet (RFC 7587). Marker: the
// last packet of a picture or temporal unit.

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_RTP_PACKETIZER_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_RTP_PACKETIZER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/media_unit.h"

namespace service::media {

inline constexpr size_t kDefaultMaxPayloadSize = 1200;
// Below this an FU-A or AV1 fragment could not carry a byte of data.
inline constexpr size_t kMinPayloadSize = 16;

struct RtpPayload {
  std::vector<uint8_t> bytes;
  bool marker = false;
};

enum class VideoCodec { kNone, kH264, kAv1 };

// Appends the payloads of `unit` to `out`. `max_payload_size` bounds each
// payload (at least kMinPayloadSize); Opus packets are never split.
// With `aggregate`, successive NAL units that fit one payload together
// (parameter sets, SEI, small slices) share a STAP-A packet.
void PacketizeH264(const MediaUnit& unit,
                   size_t max_payload_size,
                   bool aggregate,
                   std::vector<RtpPayload>* out);
// How AV1 OBU elements share packets (AV1 RTP payload format §4.4).
enum class Av1Aggregation {
  kNone,     // One element per packet, with its length (W = 0).
  kCounted,  // Up to three per packet, counted in W; the last has no length.
  kLengths,  // As many as fit, each with its length (W = 0).
};
void PacketizeAv1(const MediaUnit& unit,
                  size_t max_payload_size,
                  Av1Aggregation aggregation,
                  std::vector<RtpPayload>* out);
void PacketizeOpus(const MediaUnit& unit, std::vector<RtpPayload>* out);

// Payloads the receiver must refuse, for fault injection.
// An FU-A with both its S and E bits set (RFC 6184 §5.8 forbids it).
RtpPayload MakeFuaStartAndEnd(const std::vector<uint8_t>& nal);
// A STAP-A (RFC 6184 §5.7.1) aggregating `nals`.
RtpPayload MakeStapA(const std::vector<std::vector<uint8_t>>& nals);
// The same with its last unit's size one more than the bytes that follow.
RtpPayload MakeMalformedStapA(const std::vector<std::vector<uint8_t>>& nals);

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_RTP_PACKETIZER_H_
