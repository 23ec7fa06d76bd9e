/*
 * Takes length-prefixed RTP packets off a stream socket and decrypts them through a libsrtp
 * session, so that tests can check a sender's output from the far end. ReadInterleaved does the
 * framing on top of an exact-length read and ReadAll repeats it until it fails. Unprotect then
 * works on one packet at a time; the session keeps the rollover state between calls, so packets
 * belong in sending order.
 */
#include "media/receiver.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace service::media::test {
namespace {

// A stream socket may hand over fewer bytes than asked for, so this loops until the block is full.
// End of stream and a read error both give false, even after part of the block has arrived.
bool ReadExact(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t got = read(fd, data, size);
    if (got <= 0) {
      return false;
    }
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

bool ReadInterleaved(int fd, WirePacket* packet, uint16_t* announced) {
  uint8_t prefix[4];
  if (!ReadExact(fd, prefix, sizeof(prefix)) || prefix[0] != '$') {
    return false;
  }
  // The length is big-endian and counts only the RTP packet, not these four bytes: 0x00 0x0F
  // announces 15.
  const uint16_t length = static_cast<uint16_t>(prefix[2] << 8 | prefix[3]);
  if (announced != nullptr) {
    *announced = length;
  }
  packet->channel = prefix[1];
  packet->rtp.resize(length);
  return ReadExact(fd, packet->rtp.data(), length);
}

std::vector<WirePacket> ReadAll(int fd) {
  std::vector<WirePacket> packets;
  WirePacket packet;
  while (ReadInterleaved(fd, &packet)) {
    packets.push_back(packet);
  }
  return packets;
}

SrtpReceiver::SrtpReceiver(const ChannelParams& params) : params_(params) {
  EnsureSrtpInitialised();
  srtp_policy_t policy = ChannelPolicy(params, params_.master_key.data());
  if (srtp_create(&session_, &policy) != srtp_err_status_ok) {
    session_ = nullptr;
    return;
  }
  // The bits above the low 16 are the rollover counter: index 0x7FAFF gives 7. A new session
  // already counts from 0, so only other values are set.
  const uint32_t rollover = static_cast<uint32_t>(params.initial_index >> 16);
  if (rollover != 0) {
    srtp_set_stream_roc(session_, params.ssrc, rollover);
  }
}

SrtpReceiver::~SrtpReceiver() {
  if (session_ != nullptr) {
    srtp_dealloc(session_);
  }
}

srtp_err_status_t SrtpReceiver::Unprotect(const WirePacket& packet, std::vector<uint8_t>* payload) {
  if (session_ == nullptr || packet.rtp.size() < kRtpHeaderSize) {
    return srtp_err_status_fail;
  }
  // srtp_unprotect decrypts in place, so it works on a copy and the caller's packet stays as
  // received.
  std::vector<uint8_t> work(packet.rtp);
  const uint16_t seq = packet.sequence_number();
  const uint32_t ts = packet.timestamp();
  work[0] = 0x80;
  work[1] = static_cast<uint8_t>((packet.rtp[1] & 0x80) | (params_.payload_type & 0x7F));
  // Wire number 0xF000 is stored as 00 F0, which libsrtp reads as 0x00F0.
  work[2] = seq & 0xFF;
  work[3] = seq >> 8;
  for (int i = 0; i < 4; ++i) {
    work[4 + i] = (ts >> (8 * i)) & 0xFF;
    work[8 + i] = (params_.ssrc >> (24 - 8 * i)) & 0xFF;
  }
  int length = static_cast<int>(work.size());
  const srtp_err_status_t status = srtp_unprotect(session_, work.data(), &length);
  if (status == srtp_err_status_ok) {
    // On success libsrtp has reduced length by the authentication tag, so this range is the
    // payload alone.
    payload->assign(work.begin() + kRtpHeaderSize, work.begin() + length);
  }
  return status;
}

SocketPair::SocketPair() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
    sender = fds[0];
    receiver = fds[1];
  }
}

SocketPair::~SocketPair() {
  CloseSender();
  CloseReceiver();
}

void SocketPair::CloseSender() {
  if (sender >= 0) {
    close(sender);
    sender = -1;
  }
}

void SocketPair::CloseReceiver() {
  if (receiver >= 0) {
    close(receiver);
    receiver = -1;
  }
}

}  // namespace service::media::test
