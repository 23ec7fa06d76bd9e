// RTP received over UDP on 127.0.0.1 from a packetiser we did not write
// (ffmpeg's RTP muxer, GStreamer's rtph264pay), for the session to protect
// with its own SRTP and send on interleaved. Only the payload, the marker,
// the timestamp and the sequence number travel on: the session writes its
// own header (SSRC, payload type) over them.

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_RTP_RELAY_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_RTP_RELAY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/pacing.h"

namespace service::media {

struct RelayedPacket {
  uint32_t ssrc = 0;
  bool marker = false;
  uint16_t sequence_number = 0;
  uint32_t timestamp = 0;
  std::vector<uint8_t> payload;
};

// Reads the fields of an RTP packet (RFC 3550 §5.1), skipping its CSRC
// list, header extension and padding. False for anything that is not one,
// RTCP included (RFC 5761 §4: payload types 72 to 76 are RTCP's).
bool ParseRtpPacket(const uint8_t* data, size_t size, RelayedPacket* packet);

class RtpRelayReceiver {
 public:
  // Binds 127.0.0.1:`port`. Null with `error` set when it cannot.
  static std::unique_ptr<RtpRelayReceiver> Open(int port, std::string* error);
  ~RtpRelayReceiver();

  RtpRelayReceiver(const RtpRelayReceiver&) = delete;
  RtpRelayReceiver& operator=(const RtpRelayReceiver&) = delete;

  enum class Status { kPacket, kStopped, kFailed };
  // The next RTP packet; datagrams that are not RTP are passed over. Wakes
  // every 100 ms to look at `stop`.
  Status Receive(RelayedPacket* packet, StopSignal* stop);

 private:
  explicit RtpRelayReceiver(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::vector<uint8_t> datagram_;
};

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_RTP_RELAY_H_
