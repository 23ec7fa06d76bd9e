/*
 * Runs a player against a scripted peer and fills a Recording from what passes through. The peer's
 * script forwards the handshake, then handles media packet by packet, while the calling function
 * starts the player and polls for completion. Both sides reach the Recording under its mutex, with
 * done as the signal between them.
 */
#include "session_recording.h"

#include <chrono>
#include <cstring>

#include "e2e_harness.h"
#include "globals.h"
#include "hostile_peer.h"

namespace hostile_test {
namespace {

constexpr uint8_t kVideoChannel = 1;

}  // namespace

void RecordSession(uint16_t service_port,
                   talvor::VideoCodingFormat format,
                   size_t stream_bytes,
                   Recording* recording) {
  HostilePeer peer(service_port);
  talvor::SetServicePort(peer.port());
  peer.SetScript([recording, stream_bytes](PeerLink& link) {
    if (!link.ReadRequest() || !link.AskService() || !link.SendMessage(link.reply) ||
        !link.SendMessage(link.description)) {
      return;
    }
    {
      std::lock_guard<std::mutex> lock(recording->mutex);
      // A connection made after the recording is full must not overwrite its handshake messages.
      if (recording->done) {
        return;
      }
      recording->reply = link.reply;
      recording->description = link.description;
    }
    link.Relay([recording, stream_bytes](uint8_t channel, Bytes* packet) {
      std::lock_guard<std::mutex> lock(recording->mutex);
      // The length is big-endian: a 1200-byte packet gives 0x04 0xB0.
      const Bytes prefix = {'$', channel, static_cast<uint8_t>(packet->size() >> 8),
                            static_cast<uint8_t>(packet->size())};
      recording->stream.insert(recording->stream.end(), prefix.begin(), prefix.end());
      recording->stream.insert(recording->stream.end(), packet->begin(), packet->end());
      // Skips the 12-byte fixed RTP header; a packet with nothing after it is kept in the stream
      // only.
      if (channel == kVideoChannel && packet->size() > 12) {
        // Only whether the timestamp moves matters here, not its byte order.
        RecordedVideoPacket video;
        video.info.marker = ((*packet)[1] & 0x80) != 0;
        video.info.sequence_number = static_cast<uint16_t>((*packet)[2] << 8 | (*packet)[3]);
        memcpy(&video.info.timestamp, packet->data() + 4, 4);
        video.payload.assign(packet->begin() + 12, packet->end());
        recording->video.push_back(std::move(video));
      }
      // Checked after a whole frame is appended, so the stream may overshoot: 16380 bytes plus a
      // 100-byte packet gives 16484.
      recording->done = recording->stream.size() >= stream_bytes;
      return !recording->done;
    });
  });
  e2e_test::Playing playing;
  playing.Start(format);
  // A timeout is not reported; callers see a short or empty stream.
  test_support::WaitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(recording->mutex);
        return recording->done;
      },
      std::chrono::seconds(30));
  playing.End();
}

}  // namespace hostile_test
