// The media plane of the development service.
//
// One MediaStream per stream the service offers, made at start-up; one
// MediaSession per connection, made after the handshake succeeded and
// before the session description is written:
//
//   auto stream = MediaStream::Create(options, &error);        // start-up
//   ...                                                        // per connection:
//   SessionRequest request;                                    // channels: the SDP's
//   RandomChannelParams(0, 111, SrtpSuite::kAesCm128HmacSha1_32, &request.audio);
//   RandomChannelParams(1, 96, SrtpSuite::kAesCm128HmacSha1_80, &request.video);
//   request.window = ...;                                      // playback only
//   auto session = stream->NewSession(request, &error);        // null: refuse
//   // SDP: session->description() gives sprop-parameter-sets, the ranges,
//   // the duration; request.*.initial_index is "a=num:".
//   SocketSink sink(fd, stop_fd);
//   session->Run(&sink);                                       // blocks
//
// MediaStream is immutable after Create apart from a session counter, so
// NewSession may run on several connection threads at once. A session runs
// on one thread; Stop() may come from any other.

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_MEDIA_SESSION_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_MEDIA_SESSION_H_

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "media/media_options.h"
#include "media/media_source.h"
#include "media/pacing.h"
#include "media/packet_sink.h"
#include "media/playback_window.h"
#include "media/rtp_channel.h"
#include "media/rtp_relay.h"

namespace service::media {

struct SessionRequest {
  // Playback streams: the window the user data asks for. Ignored for live.
  PlaybackWindow window;
  ChannelParams audio;        // Used when the stream has audio; suite forced to 32.
  ChannelParams video;        // Used when the stream has video.
  int64_t connection_id = 0;  // Names the send log.
  Clock* clock = nullptr;     // Null: the real clock.
};

struct SessionDescription {
  SourceInfo source;        // Codec, picture size, parameter sets.
  int64_t duration_ms = 0;  // Playback: "a=duration:".
  TimestampRanges ranges;   // Playback: the window's RTP timestamps.
};

class MediaSession;

class MediaStream {
 public:
  // Checks the options and, for a recording, lays out its units. Null with
  // `error` set when the source cannot be used.
  static std::unique_ptr<MediaStream> Create(const MediaOptions& options, std::string* error);
  ~MediaStream();

  const MediaOptions& options() const { return options_; }
  // What every session of the stream carries: the options' media for a
  // generated source, the file's for an input file.
  VideoCodec video() const { return video_; }
  bool audio() const { return audio_; }
  // Playback: the recording's length in milliseconds.
  int64_t duration_ms() const { return index_.duration_ms; }

  // Opens the source for one connection. Null with `error` set when the
  // window is not one (bad operator, or no unit in it) or a part fails.
  std::unique_ptr<MediaSession> NewSession(const SessionRequest& request, std::string* error);

 private:
  explicit MediaStream(const MediaOptions& options);

  const MediaOptions options_;
  VideoCodec video_ = VideoCodec::kNone;
  bool audio_ = false;
  RecordingIndex index_;      // Playback only.
  int64_t file_pass_us_ = 0;  // An input file's loop length.
  // A recording's RTP timestamps are fixed for the service's life, so that
  // every window of it lines up on the receiver's timeline.
  uint32_t audio_timestamp_base_ = 0;
  uint32_t video_timestamp_base_ = 0;
  int64_t live_origin_ms_ = 0;  // Live pictures count from here.
  int keyframe_interval_frames_ = 60;
  std::atomic<int> sessions_{0};
};

class MediaSession {
 public:
  enum class End {
    kWindowSent,   // Playback: the whole window went out.
    kClientGone,   // The peer closed or the socket failed.
    kStopped,      // Stop(), or the service's stop descriptor.
    kFaultClosed,  // A fault ended the session.
    kFailed,       // The source or SRTP failed; see error().
  };

  ~MediaSession();

  const SessionDescription& description() const { return description_; }
  // Streams until one of End's reasons.
  End Run(PacketSink* sink);
  // Any thread; Run returns soon after.
  void Stop() { stop_.Stop(); }

  const std::string& error() const { return error_; }
  int64_t packets_sent() const { return packets_sent_; }
  // Bytes written, interleaving prefixes included.
  int64_t bytes_sent() const { return bytes_sent_; }

 private:
  friend class MediaStream;
  MediaSession() = default;

  enum class Send { kOk, kEnd };
  Send SendUnit(const MediaUnit& unit, PacketSink* sink, End* end);
  Send SendPacket(MediaKind kind,
                  RtpChannel* channel,
                  const RtpPayload& payload,
                  uint32_t timestamp,
                  PacketSink* sink,
                  End* end);
  Send Write(MediaKind kind,
             uint16_t sequence_number,
             uint32_t timestamp,
             const std::vector<uint8_t>& packet,
             PacketSink* sink,
             End* end);
  bool FaultDue() const;
  // --rtp-relay: every packet received goes on, until the client goes.
  End RunRelay(PacketSink* sink);
  End RelayPackets(PacketSink* sink);

  // Set up by MediaStream::NewSession, then owned by the session thread.
  MediaOptions options_;
  SessionDescription description_;
  std::unique_ptr<MediaSource> source_;  // Null for a relay.
  std::unique_ptr<RtpRelayReceiver> relay_;
  std::unique_ptr<RtpChannel> audio_channel_;
  std::unique_ptr<RtpChannel> video_channel_;
  uint32_t audio_timestamp_base_ = 0;
  uint32_t video_timestamp_base_ = 0;
  bool fault_active_ = false;
  Clock* clock_ = nullptr;
  std::FILE* send_log_ = nullptr;
  std::string error_;

  // Session thread only.
  int64_t packets_sent_ = 0;
  int64_t bytes_sent_ = 0;
  bool fault_done_ = false;
  int64_t dropped_ = 0;
  bool drop_packet_ = false;   // kDropFragment: the packet being sent is left out.
  std::vector<uint8_t> held_;  // kReorder: the packet sent after the next one.
  uint16_t held_sequence_number_ = 0;
  uint32_t held_timestamp_ = 0;
  std::vector<RtpPayload> payloads_;
  std::vector<uint8_t> packet_;
  std::minstd_rand jitter_random_;
  // Relay: the first packet's fields, and the next sequence number expected.
  bool relay_started_ = false;
  uint32_t relay_ssrc_ = 0;
  uint32_t relay_first_timestamp_ = 0;
  uint16_t relay_next_sequence_ = 0;

  StopSignal stop_;
};

const char* SessionEndName(MediaSession::End end);

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_MEDIA_SESSION_H_
