/*
 * Turns the command line into a ServiceConfig and derives from it the media options of a single
 * stream. ParseCommandLine gathers the offered streams and one common `shape` separately, then
 * merges them after the last option, so the order of options does not matter. Options for the
 * media plane go to media::ParseMediaOption first, and what that does not match is handled here.
 * The fault table serves both directions, from name to Fault when parsing and back again for the
 * log.
 */
#include "service_config.h"

#include <cstdlib>
#include <cstring>

namespace service {
namespace {

constexpr char kDefaultLiveStream[] = "demo";

// Accepts `text` only if all of it is a number within [min, max]; `out` is untouched otherwise.
// "12x" fails because strtoll stops at the 'x'. Empty text needs its own test, since strtoll would
// read it as 0 with nothing left over. A number too large for long long comes back as the type's
// limit, which lies outside the ranges the callers pass.
bool ParseInt(const std::string& text, long long min, long long max, long long* out) {
  if (text.empty()) {
    return false;
  }
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || value < min || value > max) {
    return false;
  }
  *out = value;
  return true;
}

struct FaultEntry {
  const char* name;
  Fault fault;
};
// A new Fault needs a row here: without one it cannot be named on the command line and FaultName
// reports "unknown".
constexpr FaultEntry kFaults[] = {
    {"none", Fault::kNone},
    {"error", Fault::kError},
    {"reply-too-long", Fault::kReplyTooLong},
    {"sdp-too-long", Fault::kSdpTooLong},
    {"non-ascii", Fault::kNonAscii},
    {"reply-not-json", Fault::kReplyNotJson},
    {"sdp-not-json", Fault::kSdpNotJson},
    {"no-sdp", Fault::kNoSdp},
    {"stall", Fault::kStall},
    {"close-after", Fault::kCloseAfter},
};

// "--fault NAME[:ARG]": error takes an optional code, close-after a byte count.
bool ParseFault(const std::string& text, FaultConfig* fault) {
  // "close-after:100" splits into "close-after" and "100". Without a colon, substr up to npos
  // takes the whole text as the name.
  const size_t colon = text.find(':');
  const std::string name = text.substr(0, colon);
  const std::string arg = colon == std::string::npos ? "" : text.substr(colon + 1);
  for (const FaultEntry& entry : kFaults) {
    if (name != entry.name) {
      continue;
    }
    fault->fault = entry.fault;
    long long value = 0;
    // A bare "error" skips this and keeps the default code of 500; "error:403" replaces it.
    if (entry.fault == Fault::kError && !arg.empty()) {
      if (!ParseInt(arg, -2147483647LL, 2147483647LL, &value)) {
        return false;
      }
      fault->error_code = static_cast<int>(value);
      return true;
    }
    // The byte count is required, as ParseInt refuses the empty argument of a bare "close-after".
    // It may run from 0 to 1048576.
    if (entry.fault == Fault::kCloseAfter) {
      if (!ParseInt(arg, 0, 1LL << 20, &value)) {
        return false;
      }
      fault->close_after_bytes = value;
      return true;
    }
    // The remaining faults take no argument, so "stall:5" is an error rather than a stall with the
    // 5 ignored.
    return arg.empty();
  }
  return false;
}

}  // namespace

StreamConfig DefaultStream(const std::string& id, talvor::StreamType type) {
  StreamConfig stream;
  stream.id = id;
  stream.type = type;
  return stream;
}

media::MediaOptions MediaOptionsFor(const ServiceConfig& config, const StreamConfig& stream) {
  // Starts from a copy of the shared options and overwrites only what belongs to the stream, so
  // config.media itself stays the same for the next one.
  media::MediaOptions options = config.media;
  options.playback = stream.type == talvor::StreamType::Playback;
  options.audio = stream.audio;
  switch (stream.video) {
    case talvor::VideoCodingFormat::H264:
      options.video = media::VideoCodec::kH264;
      break;
    case talvor::VideoCodingFormat::AV1:
      options.video = media::VideoCodec::kAv1;
      break;
    case talvor::VideoCodingFormat::None:
      options.video = media::VideoCodec::kNone;
      break;
  }
  // Set for live streams as well, which carry the default duration; `playback` above tells the two
  // kinds apart.
  options.recording_ms = stream.duration_ms;
  return options;
}

const char* FaultName(Fault fault) {
  for (const FaultEntry& entry : kFaults) {
    if (entry.fault == fault) {
      return entry.name;
    }
  }
  return "unknown";
}

std::string Usage() {
  return "usage: talvor-service [OPTIONS]\n"
         "  --host ADDRESS           listen address (default 127.0.0.1)\n"
         "  --port PORT              listen port (default 8888; 0 picks a free one)\n"
         "  --live ID                offer a live stream (repeatable; default: demo)\n"
         "  --playback ID:MS         offer a recording of MS milliseconds (repeatable;\n"
         "                           with --input the file's length wins)\n"
         "  --app-key KEY            accept this application key (repeatable;\n"
         "                           default: the development key)\n"
         "  --audio-suite SUITE      crypto suite named for audio\n"
         "  --video-suite SUITE|none crypto suite named for video; only\n"
         "                           AES_CM_128_HMAC_SHA1_80 protects it\n"
         "  --orientation N --rotate DEGREES --mirror-horizontal --mirror-vertical\n"
         "  --fault NAME[:ARG]       handshake faults: error[:CODE], reply-too-long,\n"
         "                           sdp-too-long, non-ascii, reply-not-json, sdp-not-json,\n"
         "                           no-sdp, stall, close-after:BYTES\n"
         "  --fault-connections N    the fault hits the first N connections only\n"
         "media of every stream:\n" +
         media::MediaUsage();
}

std::optional<ServiceConfig> ParseCommandLine(int argc, char** argv, std::string* error) {
  ServiceConfig config;
  // Collects the settings that apply to the whole set of streams. The entries in `streams` hold
  // just their ID, type and duration until the merge at the end.
  StreamConfig shape = DefaultStream("", talvor::StreamType::Live);
  std::vector<StreamConfig> streams;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool has_value = i + 1 < argc;
    const std::string value = has_value ? argv[i + 1] : "";
    long long number = 0;
    auto fail = [&](const std::string& why) {
      *error = option + ": " + why;
      return std::nullopt;
    };
    auto needs_value = [&]() { return !has_value; };

    if (option == "--no-audio") {
      shape.audio = false;
      continue;
    }
    if (option == "--mirror-horizontal") {
      shape.mirror_horizontal = 1;
      continue;
    }
    if (option == "--mirror-vertical") {
      shape.mirror_vertical = 1;
      continue;
    }
    if (option == "-h" || option == "--help") {
      *error = "";
      return std::nullopt;
    }
    // --video and --no-audio shape the streams here; the media plane takes
    // the rest of its options itself.
    if (option != "--video") {
      bool matched = false;
      // Takes `i` by pointer: after a match the loop goes straight on to its own ++i, so a value
      // used there must also be stepped over there.
      if (!media::ParseMediaOption(argc, argv, &i, &config.media, &matched, error)) {
        return std::nullopt;
      }
      if (matched) {
        continue;
      }
    }
    // Options without a value have been dealt with above, so whatever gets here needs one. An
    // unknown option at the very end is therefore reported as lacking a value, not as unknown.
    if (needs_value()) {
      return fail("needs a value");
    }
    // Steps onto the value, which is taken as it stands: in "--host --port", the host becomes
    // "--port".
    ++i;
    if (option == "--host") {
      config.host = value;
    } else if (option == "--port") {
      if (!ParseInt(value, 0, 65535, &number)) {
        return fail("not a port");
      }
      config.port = static_cast<uint16_t>(number);
    } else if (option == "--live") {
      streams.push_back(DefaultStream(value, talvor::StreamType::Live));
    } else if (option == "--playback") {
      // Split at the first colon: "rec:5000" is the recording "rec" of 5000 ms, while "a:b:5"
      // fails because "b:5" is not a number. A length of 0 is refused.
      const size_t colon = value.find(':');
      if (colon == std::string::npos || !ParseInt(value.substr(colon + 1), 1, 1LL << 40, &number)) {
        return fail("expects ID:MILLISECONDS");
      }
      StreamConfig stream = DefaultStream(value.substr(0, colon), talvor::StreamType::Playback);
      stream.duration_ms = number;
      streams.push_back(stream);
    } else if (option == "--app-key") {
      config.application_keys.push_back(value);
    } else if (option == "--video") {
      if (value == "h264") {
        shape.video = talvor::VideoCodingFormat::H264;
      } else if (value == "av1") {
        shape.video = talvor::VideoCodingFormat::AV1;
      } else if (value == "none") {
        shape.video = talvor::VideoCodingFormat::None;
      } else {
        return fail("h264, av1 or none");
      }
    } else if (option == "--audio-suite") {
      shape.audio_suite = value;
    } else if (option == "--video-suite") {
      // Stored as an empty name, the form StreamConfig uses for having no crypto line.
      shape.video_suite = value == "none" ? "" : value;
    } else if (option == "--orientation" || option == "--rotate") {
      if (!ParseInt(value, -2147483647LL, 2147483647LL, &number)) {
        return fail("not a number");
      }
      (option == "--rotate" ? shape.rotate : shape.orientation) = static_cast<int>(number);
    } else if (option == "--fault") {
      if (!ParseFault(value, &config.fault)) {
        return fail("unknown fault or bad argument");
      }
    } else if (option == "--fault-connections") {
      // The range starts at 0, which turns the fault off. The -1 that stands for all connections
      // is reached only by leaving this option out.
      if (!ParseInt(value, 0, 1 << 30, &number)) {
        return fail("not a count");
      }
      config.fault.connections = static_cast<int>(number);
    } else {
      *error = "unknown option " + option;
      return std::nullopt;
    }
  }
  if (streams.empty()) {
    streams.push_back(DefaultStream(kDefaultLiveStream, talvor::StreamType::Live));
  }
  // Overwrites each stream with the common shape and puts its own three fields back. Another field
  // that differs between streams must be saved and restored here too, or the shape's value
  // replaces it.
  for (StreamConfig& stream : streams) {
    const std::string id = stream.id;
    const talvor::StreamType type = stream.type;
    const int64_t duration_ms = stream.duration_ms;
    stream = shape;
    stream.id = id;
    stream.type = type;
    stream.duration_ms = duration_ms;
  }
  config.streams = std::move(streams);
  // The development key is only a fallback: a single --app-key is enough to stop it being
  // accepted.
  if (config.application_keys.empty()) {
    config.application_keys.push_back(kDevelopmentApplicationKey);
  }
  return config;
}

}  // namespace service
