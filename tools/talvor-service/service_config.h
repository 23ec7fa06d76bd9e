// What the development streaming service offers and how it misbehaves on
// request: its address, its streams, the application keys it accepts, and
// one fault to inject for tests.

#ifndef TOOLS_TALVOR_SERVICE_SERVICE_CONFIG_H_
#define TOOLS_TALVOR_SERVICE_SERVICE_CONFIG_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "packet.h"

namespace service {

struct PullRequest;
struct SessionDescription;

inline constexpr char kAudioSuite32[] = "AES_CM_128_HMAC_SHA1_32";
inline constexpr char kVideoSuite80[] = "AES_CM_128_HMAC_SHA1_80";

// "a/b" and "a/b-c/d" attribute values: audio and video RTP timestamps.
struct TimestampRange {
  int64_t audio_start = 0;
  int64_t video_start = 0;
  int64_t audio_end = 0;
  int64_t video_end = 0;
};

struct StreamConfig {
  std::string id;  // Stream ID (live) or playback ID (playback).
  talvor::StreamType type = talvor::StreamType::Live;
  bool audio = true;
  talvor::VideoCodingFormat video = talvor::VideoCodingFormat::H264;  // None: no video.
  std::string audio_suite = kAudioSuite32;
  std::string video_suite = kVideoSuite80;  // Empty: no crypto line for video.
  int orientation = 0;
  int rotate = 0;
  int mirror_horizontal = 0;
  int mirror_vertical = 0;
  int64_t duration_ms = 0;  // Playback: the recording's length.
  // Playback ranges; unset, they follow the requested window.
  std::optional<TimestampRange> presentation_range;
  std::optional<TimestampRange> timestamp_range;
  // H.264 parameter sets for "sprop-parameter-sets": by default those of a
  // 1280x720 constrained-baseline stream from libx264.
  std::vector<uint8_t> sps;
  std::vector<uint8_t> pps;
};

enum class Fault {
  kNone,
  kError,         // First reply carries an "error" object.
  kReplyTooLong,  // First reply announces 8193 bytes.
  kSdpTooLong,    // Second message announces 8193 bytes.
  kNonAscii,      // First reply holds a UTF-8 string.
  kReplyNotJson,  // First reply is not JSON.
  kSdpNotJson,    // Second message is not JSON.
  kNoSdp,         // Second message has no "sdp" member.
  kStall,         // Reads the request, then sends nothing.
  kCloseAfter,    // Closes after `close_after_bytes` bytes of the replies.
};

struct FaultConfig {
  Fault fault = Fault::kNone;
  int error_code = 500;
  std::string error_message = "Injected failure";
  int64_t close_after_bytes = 0;
  // The fault hits this many connections, then the service behaves; -1: all.
  int connections = -1;
};

struct ServiceConfig {
  std::string host = "127.0.0.1";
  uint16_t port = 8888;  // 0: any free port (see Server::port()).
  std::vector<StreamConfig> streams;
  std::vector<std::string> application_keys;
  FaultConfig fault;
  // Receives one line per connection; by default written to standard error.
  std::function<void(const std::string&)> log;
  // Tests: sees each accepted session's request and keys (never logged).
  std::function<void(const PullRequest&, const SessionDescription&)> on_session;
};

// The development application key, also the demo player's default.
inline constexpr char kDevelopmentApplicationKey[] = "GkajHXhA7VVmz6LwmXBSzw8WHqc5BWyEfXtd5bMoZMVc";

StreamConfig DefaultStream(const std::string& id, talvor::StreamType type);

// Reads the command line (see Usage()). On error returns nullopt and sets
// `error`.
std::optional<ServiceConfig> ParseCommandLine(int argc, char** argv, std::string* error);
std::string Usage();

const char* FaultName(Fault fault);

}  // namespace service

#endif  // TOOLS_TALVOR_SERVICE_SERVICE_CONFIG_H_
