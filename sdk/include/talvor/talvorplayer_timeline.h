// The player's per-frame timeline: for every video frame the render took and
// every audio frame it played, when it passed each stage, so that a host, a
// tool or a benchmark sees where the delay goes. Read it with
// TalvorPlayer::readVideoTimeline and readAudioTimeline.
//
// Stamps are nanoseconds of the monotonic clock (CLOCK_MONOTONIC, which is
// std::chrono::steady_clock on Linux), all on that one clock; 0 means the
// stage did not happen. The engine keeps the latest records only (about a
// minute of video and 80 s of audio): read at least every few seconds.

#ifndef SDK_INCLUDE_TALVOR_TALVORPLAYER_TIMELINE_H_
#define SDK_INCLUDE_TALVOR_TALVORPLAYER_TIMELINE_H_

#include <cstdint>

struct TalvorPlayerVideoFrameTimes {
  uint32_t rtpTimestamp = 0;  // 90 kHz.
  bool keyFrame = false;
  bool decoded = false;    // Handed to the decoder.
  bool picture = false;    // The decoder gave a picture.
  bool presented = false;  // Drawn; a live backlog is decoded without showing each picture.
  bool dropped = false;    // Discarded unseen to get back to the buffer time.
  int64_t arrivalNs = 0;   // Its last packet was read from the connection.
  int64_t dueNs = 0;       // When the live schedule wanted it shown (0 for recordings).
  int64_t takenNs = 0;     // The render took it from its queue.
  int64_t decodeStartNs = 0;
  int64_t decodeEndNs = 0;
  int64_t presentNs = 0;  // The buffer swap returned.
};

struct TalvorPlayerAudioFrameTimes {
  uint32_t rtpTimestamp = 0;  // 48 kHz.
  bool played = false;        // Decoded and handed to the output device.
  bool dropped = false;       // Discarded to keep the delay near the buffer time.
  bool underrun = false;      // Not a frame: the device asked and nothing was there.
  int64_t arrivalNs = 0;      // The packet was read from the connection.
  int64_t dueNs = 0;          // When the live schedule wanted it to leave the player.
  int64_t handedNs = 0;       // Its first sample went to the device (an underrun: the ask).
  // What the device buffers beyond that, as it reports it (the sound
  // server's own buffering is not included).
  int64_t deviceLatencyNs = 0;
};

#endif  // SDK_INCLUDE_TALVOR_TALVORPLAYER_TIMELINE_H_
