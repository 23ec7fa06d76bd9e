/*
 * Turns UDP datagrams arriving on the loopback address into parsed RTP packets, one per call. Open
 * binds the socket and sizes the datagram buffer; Receive then polls, reads into that buffer and
 * lets ParseRtpPacket decide whether the datagram is returned or skipped. The buffer is
 * overwritten by each read, but the payload is copied out of it, so a returned packet outlives the
 * next call.
 */
#include "media/rtp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace service::media {
namespace {

constexpr size_t kFixedHeaderBytes = 12;
// More than a UDP datagram over IPv4 can hold, so recv never cuts one short.
constexpr size_t kMaxDatagramBytes = 65536;
constexpr int kPollMs = 100;

}  // namespace

// `packet` is written only after the last check, so a refused datagram leaves it untouched.
bool ParseRtpPacket(const uint8_t* data, size_t size, RelayedPacket* packet) {
  if (size < kFixedHeaderBytes || (data[0] >> 6) != 2) {
    return false;
  }
  // Without the marker bit, RTCP types 200 to 204 land on 72 to 76: 200 & 0x7F is 72.
  const int payload_type = data[1] & 0x7F;
  if (payload_type >= 72 && payload_type <= 76) {
    return false;
  }
  size_t header = kFixedHeaderBytes + 4 * static_cast<size_t>(data[0] & 0x0F);
  if ((data[0] & 0x10) != 0) {  // Header extension: 16-bit profile, 16-bit length in words.
    // Must precede the length read below. With two CSRCs `header` is 12 + 8 = 20; an extension of
    // 3 words then makes it 20 + 4 + 12 = 36.
    if (size < header + 4) {
      return false;
    }
    header += 4 + 4 * ((static_cast<size_t>(data[header + 2]) << 8) | data[header + 3]);
  }
  size_t end = size;
  if ((data[0] & 0x20) != 0) {  // Padding: its count is the last byte.
    const size_t padding = data[size - 1];
    // The count includes its own byte, so zero is invalid, and one above `size` would wrap `end`.
    if (padding == 0 || padding > size) {
      return false;
    }
    end -= padding;
  }
  // Equality passes: a packet with an empty payload is accepted.
  if (header > end) {
    return false;
  }
  packet->marker = (data[1] & 0x80) != 0;
  packet->sequence_number = static_cast<uint16_t>((data[2] << 8) | data[3]);
  packet->timestamp = (static_cast<uint32_t>(data[4]) << 24) |
                      (static_cast<uint32_t>(data[5]) << 16) |
                      (static_cast<uint32_t>(data[6]) << 8) | data[7];
  packet->ssrc = (static_cast<uint32_t>(data[8]) << 24) | (static_cast<uint32_t>(data[9]) << 16) |
                 (static_cast<uint32_t>(data[10]) << 8) | data[11];
  packet->payload.assign(data + header, data + end);
  return true;
}

std::unique_ptr<RtpRelayReceiver> RtpRelayReceiver::Open(int port, std::string* error) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("relay socket: ") + strerror(errno);
    return nullptr;
  }
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  // Room for a key frame's burst while the session is busy sending.
  const int buffer = 4 * 1024 * 1024;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    *error = "relay port " + std::to_string(port) + ": " + strerror(errno);
    // Closed after the message is built, since close may change errno.
    close(fd);
    return nullptr;
  }
  std::unique_ptr<RtpRelayReceiver> receiver(new RtpRelayReceiver(fd));
  receiver->datagram_.resize(kMaxDatagramBytes);
  return receiver;
}

RtpRelayReceiver::~RtpRelayReceiver() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

RtpRelayReceiver::Status RtpRelayReceiver::Receive(RelayedPacket* packet, StopSignal* stop) {
  while (!stop->stopped()) {
    pollfd ready{fd_, POLLIN, 0};
    const int polled = poll(&ready, 1, kPollMs);
    if (polled < 0 && errno != EINTR) {
      return Status::kFailed;
    }
    if (polled <= 0) {
      continue;
    }
    const ssize_t received = recv(fd_, datagram_.data(), datagram_.size(), 0);
    if (received < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        continue;
      }
      return Status::kFailed;
    }
    if (ParseRtpPacket(datagram_.data(), static_cast<size_t>(received), packet)) {
      return Status::kPacket;
    }
  }
  return Status::kStopped;
}

}  // namespace service::media
