// Recording what the development service sends a player: a player plays a
// live stream through the scripted peer, which relays the service's
// replies and media unchanged and keeps a copy of them.

#ifndef TESTS_HOSTILE_SESSION_RECORDING_H_
#define TESTS_HOSTILE_SESSION_RECORDING_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frame_assembler.h"
#include "packet.h"

namespace hostile_test {

using Bytes = std::vector<uint8_t>;

// One RTP packet of the video channel: what the assembler is given.
struct RecordedVideoPacket {
  RtpPacketInfo info;
  Bytes payload;
};

// What one connection through the peer gave.
struct Recording {
  std::mutex mutex;
  std::string reply;                       // The first handshake message.
  std::string description;                 // The second (JSON with the "sdp").
  Bytes stream;                            // Interleaved frames as received.
  std::vector<RecordedVideoPacket> video;  // The video channel's packets.
  bool done = false;
};

// Plays the live stream "demo" of the service on 127.0.0.1:`service_port`
// in `format` through a scripted peer, keeping whole interleaved frames
// until at least `stream_bytes` of them. The player's service setting is
// left pointing at the peer, which is gone on return.
void RecordSession(uint16_t service_port,
                   talvor::VideoCodingFormat format,
                   size_t stream_bytes,
                   Recording* recording);

}  // namespace hostile_test

#endif  // TESTS_HOSTILE_SESSION_RECORDING_H_
