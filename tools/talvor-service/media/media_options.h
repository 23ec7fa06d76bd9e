// What a stream's media plane does: its source, encoding, pacing, faults
// and send log; and the command-line options that set them.

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_MEDIA_OPTIONS_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_MEDIA_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/rtp_packetizer.h"

namespace service::media {

enum class MediaFault {
  kNone,
  kCloseAfter,    // Ends the session after `after_packets` packets.
  kStall,         // Sends nothing after `after_packets` (for `stall_ms`, then the backlog at
                  // once; 0: for ever), keeps the socket.
  kCorruptTag,    // Flips a bit of one protected packet's tag.
  kOversize,      // Announces an RTP packet of 8193 bytes.
  kFuaStartEnd,   // Sends an H.264 FU-A with both S and E set.
  kStapA,         // Sends a malformed H.264 STAP-A: its last unit runs past the packet.
  kReorder,       // Swaps two successive video packets.
  kDrop,          // Leaves out `count` video packets.
  kDropFragment,  // Leaves out the middle fragment of the next picture cut in three or more.
};

struct MediaFaultOptions {
  MediaFault fault = MediaFault::kNone;
  // Packets of the connection (both media) sent before the fault hits; a
  // fault on one medium hits its first packet from there on.
  int64_t after_packets = 100;
  int64_t count = 1;  // kDrop: packets left out.
  // The fault hits this many sessions of the stream, then it behaves; -1: all.
  int sessions = -1;
  int64_t stall_ms = 0;  // kStall: how long; 0: for ever.
};

// A generated stream switches to another picture size (new parameter sets
// and a key frame) this long after each session's first picture.
struct SizeChange {
  int64_t at_ms = -1;  // -1: never.
  int width = 0;
  int height = 0;
};

// How a recording's window goes out: at the pace of its timestamps, or as
// fast as the socket takes, as a recording server answers a range request.
enum class RecordingPace { kRealtime, kBurst };

struct MediaOptions {
  bool playback = false;                 // A recording served window by window.
  std::string input;                     // A media file; empty: generated in-process.
  VideoCodec video = VideoCodec::kH264;  // kNone: no video section.
  bool audio = true;
  int width = 1280;
  int height = 720;
  int fps = 30;
  int video_bitrate_kbps = 2500;
  int keyframe_interval_ms = 2000;
  int audio_bitrate_bps = 64000;
  int64_t recording_ms = 20000;  // Generated playback: the recording's length.
  std::string av1_encoder;       // Empty: the first that opens.
  size_t max_payload_size = kDefaultMaxPayloadSize;
  int slices = 1;          // H.264 slices per generated picture.
  bool aggregate = false;  // H.264: small NAL units of a picture share STAP-A packets.
  Av1Aggregation av1_aggregation = Av1Aggregation::kNone;
  int av1_tile_groups = 1;  // libaom: a frame header and N tile groups per picture.
  bool no_sprop = false;    // No sprop-parameter-sets: they travel only in the stream.
  SizeChange size_change;
  // Video is RTP received on this UDP port of 127.0.0.1 from another
  // packetiser, not a source of ours; 0: off.
  int rtp_relay_port = 0;
  bool fast = false;  // As fast as the socket takes, not paced in real time.
  RecordingPace pace = RecordingPace::kRealtime;  // Recordings only; --fast wins.
  int jitter_ms = 0;                              // Each unit goes out up to this much late.
  // The media clock and the send pace run this many parts per million fast
  // (or slow, below 0) against the real clock, as a sender's crystal would.
  int clock_skew_ppm = 0;
  MediaFaultOptions fault;
  std::string send_log_dir;  // One log per connection; empty: none.
};

const char* MediaFaultName(MediaFault fault);

// Reads one media option at argv[*i] (moving *i past its value). Returns
// false with `error` set for a bad value; sets *matched to false (and
// returns true) when argv[*i] is not a media option.
bool ParseMediaOption(int argc,
                      char** argv,
                      int* i,
                      MediaOptions* options,
                      bool* matched,
                      std::string* error);
// Usage lines of the media options.
std::string MediaUsage();

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_MEDIA_OPTIONS_H_
