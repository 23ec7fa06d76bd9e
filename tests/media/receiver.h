// The receiving side of the interleaved stream as the player implements it,
// for tests: reads "$"-prefixed packets from a socket, rebuilds the header
// the player hands to libsrtp (sequence number and timestamp least
// significant byte first, the channel's SSRC) and unprotects with a libsrtp
// receiver context joined at the announced index.

#ifndef TESTS_MEDIA_RECEIVER_H_
#define TESTS_MEDIA_RECEIVER_H_

#include <srtp2/srtp.h>

#include <cstdint>
#include <vector>

#include "media/rtp_channel.h"

namespace service::media::test {

struct WirePacket {
  uint8_t channel = 0;
  std::vector<uint8_t> rtp;  // As sent: header in network order.
  bool marker() const { return rtp[1] & 0x80; }
  uint8_t payload_type() const { return rtp[1] & 0x7F; }
  uint16_t sequence_number() const { return static_cast<uint16_t>(rtp[2] << 8 | rtp[3]); }
  uint32_t timestamp() const {
    return uint32_t{rtp[4]} << 24 | uint32_t{rtp[5]} << 16 | uint32_t{rtp[6]} << 8 | rtp[7];
  }
};

// Reads one interleaved packet. False at the end of the stream or on a
// prefix that is not "$"; `announced` gets the prefix's length.
bool ReadInterleaved(int fd, WirePacket* packet, uint16_t* announced = nullptr);

// Reads until the end of the stream.
std::vector<WirePacket> ReadAll(int fd);

class SrtpReceiver {
 public:
  // The player's policy for the suite; joins at `params.initial_index`.
  explicit SrtpReceiver(const ChannelParams& params);
  ~SrtpReceiver();
  SrtpReceiver(const SrtpReceiver&) = delete;
  SrtpReceiver& operator=(const SrtpReceiver&) = delete;

  // The payload of `packet`, unprotected over the rebuilt header; the
  // libsrtp status otherwise.
  srtp_err_status_t Unprotect(const WirePacket& packet, std::vector<uint8_t>* payload);

 private:
  ChannelParams params_;
  srtp_t session_ = nullptr;
};

// A connected AF_UNIX stream socket pair; closes what is left open.
struct SocketPair {
  SocketPair();
  ~SocketPair();
  void CloseSender();
  void CloseReceiver();
  int sender = -1;
  int receiver = -1;
};

}  // namespace service::media::test

#endif  // TESTS_MEDIA_RECEIVER_H_
