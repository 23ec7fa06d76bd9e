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

#include "media/media_options.h"
#include "packet.h"

namespace service {

struct PullRequest;
struct SessionDescription;

inline constexpr char kAudioSuite32[] = "AES_CM_128_HMAC_SHA1_32";
inline constexpr char kVideoSuite80[] = "AES_CM_128_HMAC_SHA1_80";

// A stream the service offers. Its media (source, encoding, pacing, media
// faults) follow ServiceConfig::media; the codec and audio here choose what
// a generated source makes, and an input file's own media win over them.
struct StreamConfig {
  std::string id;  // Stream ID (live) or playback ID (playback).
  talvor::StreamType type = talvor::StreamType::Live;
  bool audio = true;
  talvor::VideoCodingFormat video = talvor::VideoCodingFormat::H264;  // None: no video.
  std::string audio_suite = kAudioSuite32;
  // Only kVideoSuite80 protects video; any other name (or none, empty: no
  // crypto line) sends it unprotected, as the player then expects.
  std::string video_suite = kVideoSuite80;
  int orientation = 0;
  int rotate = 0;
  int mirror_horizontal = 0;
  int mirror_vertical = 0;
  int64_t duration_ms = 20000;  // Playback of a generated recording: its length.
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
  // The media plane of every stream; its video and audio members are set
  // per stream from StreamConfig (see MediaOptionsFor).
  media::MediaOptions media;
  // Receives one line per connection; by default written to standard error.
  std::function<void(const std::string&)> log;
  // Tests: sees each accepted session's request and keys (never logged).
  std::function<void(const PullRequest&, const SessionDescription&)> on_session;
};

// The development application key, also the demo player's default.
inline constexpr char kDevelopmentApplicationKey[] = "GkajHXhA7VVmz6LwmXBSzw8WHqc5BWyEfXtd5bMoZMVc";

StreamConfig DefaultStream(const std::string& id, talvor::StreamType type);

// The media plane's options for one offered stream.
media::MediaOptions MediaOptionsFor(const ServiceConfig& config, const StreamConfig& stream);

// Reads the command line (see Usage()). On error returns nullopt and sets
// `error`.
std::optional<ServiceConfig> ParseCommandLine(int argc, char** argv, std::string* error);
std::string Usage();

const char* FaultName(Fault fault);

}  // namespace service

#endif  // TOOLS_TALVOR_SERVICE_SERVICE_CONFIG_H_
