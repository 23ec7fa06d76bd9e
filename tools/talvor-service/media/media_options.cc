/*
 * Turns command-line arguments into MediaOptions fields and supplies the matching help text.
 * ParseMediaOption is called with the index of one argument: it handles plain flags first, then
 * checks the name against the options that take a value, and only then consumes the next argument
 * and converts it. Numbers, sizes and fault descriptions go through small parsers that all rest on
 * ParseNumber, so range and syntax checks are the same throughout. Each parser reports only
 * success or failure; the error text is put together in ParseMediaOption.
 */
#include "media/media_options.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace service::media {
namespace {

struct FaultName {
  MediaFault fault;
  const char* name;
};
// Serves both directions: ParseFault looks up by name, MediaFaultName by value. A new fault needs
// a row here to be selectable and to print under its name.
constexpr FaultName kFaultNames[] = {
    {MediaFault::kNone, "none"},         {MediaFault::kCloseAfter, "close-after"},
    {MediaFault::kStall, "stall"},       {MediaFault::kCorruptTag, "corrupt-tag"},
    {MediaFault::kOversize, "oversize"}, {MediaFault::kFuaStartEnd, "fua-start-end"},
    {MediaFault::kStapA, "stap-a"},      {MediaFault::kReorder, "reorder"},
    {MediaFault::kDrop, "drop"},         {MediaFault::kDropFragment, "drop-fragment"},
};

// Accepts text only if all of it is one decimal number from min to max, both included. `value` is
// written only on success, so a rejected number leaves the default in place.
template <typename T>
bool ParseNumber(std::string_view text, T min, T max, T* value) {
  T parsed{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The end check rejects trailing text: "30x" parses as 30 but stops before the x. Empty text and
  // numbers too large for T come back as an error code, and from_chars takes no leading space or
  // plus sign.
  if (ec != std::errc() || end != text.data() + text.size() || parsed < min || parsed > max) {
    return false;
  }
  *value = parsed;
  return true;
}

// "WxH", even sides.
bool ParseSize(std::string_view text, int* width, int* height) {
  // Splits at the first x, so "1280x720" gives 1280 and 720, while "1280x720x2" fails on the
  // height "720x2". The width is stored before the height is checked, so after a false result the
  // outputs may be partly changed.
  const size_t x = text.find('x');
  return x != std::string_view::npos && ParseNumber(text.substr(0, x), 16, 7680, width) &&
         ParseNumber(text.substr(x + 1), 16, 4320, height) && *width % 2 == 0 && *height % 2 == 0;
}

// "NAME[:AFTER[:SESSIONS[:COUNT]]]"
bool ParseFault(std::string_view text, MediaFaultOptions* fault) {
  // For example, "stall:200:1:5000" fills four fields: the stall starts after 200 packets, in the
  // first session only, and lasts 5000 ms. With "drop:50" the count is 2, and sessions and count
  // keep their defaults.
  std::string_view fields[4];
  int count = 0;
  while (count < 4) {
    const size_t colon = text.find(':');
    // Without a colon, substr takes the whole remaining text, which makes it the last field.
    fields[count++] = text.substr(0, colon);
    if (colon == std::string_view::npos) {
      break;
    }
    text.remove_prefix(colon + 1);
  }
  bool known = false;
  for (const FaultName& entry : kFaultNames) {
    if (fields[0] == entry.name) {
      fault->fault = entry.fault;
      known = true;
    }
  }
  // A stall's last field is its length in ms; a drop's, its packet count.
  int64_t* last = fault->fault == MediaFault::kStall ? &fault->stall_ms : &fault->count;
  // Only fields that were given are parsed, and a given one must be a number: "drop:" or "drop::1"
  // fails on its empty field. An unknown name stops the chain before any number is stored.
  return known &&
         (count < 2 || ParseNumber<int64_t>(fields[1], 0, INT64_MAX, &fault->after_packets)) &&
         (count < 3 || ParseNumber<int>(fields[2], -1, INT32_MAX, &fault->sessions)) &&
         (count < 4 || ParseNumber<int64_t>(fields[3], 1, 3600000, last));
}

}  // namespace

const char* MediaFaultName(MediaFault fault) {
  for (const FaultName& entry : kFaultNames) {
    if (entry.fault == fault) {
      return entry.name;
    }
  }
  // A value without a row still gives a printable string, so callers need no null check.
  return "?";
}

// The result and `matched` are separate answers: true with `matched` false means the caller should
// try the argument elsewhere, and *i has not moved. False means the option was recognised but its
// value is missing or bad.
bool ParseMediaOption(int argc,
                      char** argv,
                      int* i,
                      MediaOptions* options,
                      bool* matched,
                      std::string* error) {
  const std::string_view name = argv[*i];
  *matched = true;
  if (name == "--fast") {
    options->fast = true;
    return true;
  }
  if (name == "--no-audio") {
    options->audio = false;
    return true;
  }
  if (name == "--aggregate") {
    options->aggregate = true;
    return true;
  }
  if (name == "--no-sprop") {
    options->no_sprop = true;
    return true;
  }
  // Names whose value is the following argument. They are checked before anything is consumed, so
  // an argument that belongs to another parser stays untouched.
  static constexpr const char* kWithValue[] = {
      "--input",        "--video",          "--size",          "--fps",
      "--bitrate",      "--keyframe-ms",    "--audio-bitrate", "--recording-ms",
      "--av1-encoder",  "--payload-size",   "--jitter-ms",     "--media-fault",
      "--send-log-dir", "--clock-skew-ppm", "--slices",        "--size-change-at",
      "--rtp-relay",    "--pace",
  };
  bool with_value = false;
  for (const char* option : kWithValue) {
    with_value = with_value || name == option;
  }
  if (!with_value) {
    *matched = false;
    return true;
  }
  // Only the presence of a next argument is checked, so in "--fps --fast" the text "--fast" is
  // taken as the value and then rejected as a number.
  if (*i + 1 >= argc) {
    *error = std::string(name) + " needs a value";
    return false;
  }
  // Moves *i onto the value, leaving the caller's own loop step to go past it. This happens for
  // bad values too.
  const std::string_view value = argv[++*i];
  bool ok = true;
  if (name == "--input") {
    options->input = value;
  } else if (name == "--video") {
    ok = value == "h264" || value == "av1" || value == "none";
    // An unknown word also ends up as kNone here, but `ok` is already false, so the call fails and
    // the setting must not be used.
    options->video = value == "h264"  ? VideoCodec::kH264
                     : value == "av1" ? VideoCodec::kAv1
                                      : VideoCodec::kNone;
  } else if (name == "--size") {
    ok = ParseSize(value, &options->width, &options->height);
  } else if (name == "--size-change-at") {
    // "5000:640x360" splits at the colon into 5000 ms and a size, which follows the same limits
    // and even-side rule as --size.
    const size_t colon = value.find(':');
    ok = colon != std::string_view::npos &&
         ParseNumber<int64_t>(value.substr(0, colon), 0, int64_t{24} * 3600 * 1000,
                              &options->size_change.at_ms) &&
         ParseSize(value.substr(colon + 1), &options->size_change.width,
                   &options->size_change.height);
  } else if (name == "--av1-aggregate") {
    ok = value == "counted" || value == "lengths";
    options->av1_aggregation =
        value == "counted" ? Av1Aggregation::kCounted : Av1Aggregation::kLengths;
  } else if (name == "--av1-tile-groups") {
    ok = ParseNumber(value, 1, 64, &options->av1_tile_groups);
  } else if (name == "--slices") {
    ok = ParseNumber(value, 1, 64, &options->slices);
  } else if (name == "--rtp-relay") {
    ok = ParseNumber(value, 1, 65535, &options->rtp_relay_port);
  } else if (name == "--fps") {
    ok = ParseNumber(value, 1, 240, &options->fps);
  } else if (name == "--bitrate") {
    ok = ParseNumber(value, 10, 200000, &options->video_bitrate_kbps);
  } else if (name == "--keyframe-ms") {
    ok = ParseNumber(value, 1, 600000, &options->keyframe_interval_ms);
  } else if (name == "--audio-bitrate") {
    ok = ParseNumber(value, 6000, 510000, &options->audio_bitrate_bps);
  } else if (name == "--recording-ms") {
    ok = ParseNumber<int64_t>(value, 1, int64_t{24} * 3600 * 1000, &options->recording_ms);
  } else if (name == "--av1-encoder") {
    // Any text is accepted at this point; the name is not compared with the encoders the help
    // lists.
    options->av1_encoder = value;
  } else if (name == "--payload-size") {
    // Parsed as size_t to match the field, so a minus sign is a syntax error and cannot wrap round
    // to a huge size.
    ok = ParseNumber<size_t>(value, kMinPayloadSize, 8000, &options->max_payload_size);
  } else if (name == "--jitter-ms") {
    ok = ParseNumber(value, 0, 10000, &options->jitter_ms);
  } else if (name == "--media-fault") {
    ok = ParseFault(value, &options->fault);
  } else if (name == "--send-log-dir") {
    options->send_log_dir = value;
  } else if (name == "--clock-skew-ppm") {
    // The one numeric option here whose range goes below zero, for a slow clock; the limits are 10
    // percent either way.
    ok = ParseNumber(value, -100000, 100000, &options->clock_skew_ppm);
  } else if (name == "--pace") {
    ok = value == "burst" || value == "realtime";
    options->pace = value == "burst" ? RecordingPace::kBurst : RecordingPace::kRealtime;
  }
  // One message serves every conversion above. It repeats the option and the value but not the
  // permitted range.
  if (!ok) {
    *error = "bad value for " + std::string(name) + ": " + std::string(value);
  }
  return ok;
}

// The defaults in this text are written by hand and not taken from MediaOptions, so a changed
// default, such as 1280x720 or 30 fps, has to be changed here as well.
std::string MediaUsage() {
  return "  --input FILE          media file (H.264 or AV1 video, Opus audio); default: generated\n"
         "  --video h264|av1|none video codec of the generated stream (default h264)\n"
         "  --no-audio            no audio section\n"
         "  --size WxH            picture size (default 1280x720)\n"
         "  --fps N               picture rate (default 30)\n"
         "  --bitrate KBPS        video bitrate (default 2500)\n"
         "  --keyframe-ms MS      key-frame interval (default 2000)\n"
         "  --audio-bitrate BPS   Opus bitrate (default 64000)\n"
         "  --recording-ms MS     length of a generated recording (default 20000)\n"
         "  --av1-encoder NAME    libsvtav1, libaom-av1 or librav1e (default: first that opens)\n"
         "  --payload-size N      largest RTP payload (default 1200)\n"
         "  --slices N            H.264 slices per generated picture (default 1)\n"
         "  --aggregate           H.264: parameter sets and small units in STAP-A packets\n"
         "  --av1-aggregate counted|lengths  AV1: several OBU elements per packet, counted\n"
         "                        in the aggregation header's W (the last without a\n"
         "                        length) or each with its length\n"
         "  --av1-tile-groups N   libaom: each picture a frame header and N tile groups\n"
         "  --no-sprop            no sprop-parameter-sets: parameter sets only in the stream\n"
         "  --size-change-at MS:WxH  generated video: a new picture size MS after each\n"
         "                        session's first picture\n"
         "  --rtp-relay PORT      video from RTP/UDP on 127.0.0.1:PORT (another packetiser),\n"
         "                        protected and sent on; H.264 only, no audio\n"
         "  --fast                send as fast as the socket takes, not in real time\n"
         "  --pace burst|realtime how a recording's window goes out: at once, as a\n"
         "                        recording server answers a range request, or at the\n"
         "                        pace of its timestamps (default realtime)\n"
         "  --jitter-ms MS        send each frame up to MS late\n"
         "  --clock-skew-ppm N    media clock and send pace N ppm fast (below 0: slow)\n"
         "  --media-fault NAME[:AFTER[:SESSIONS[:COUNT]]]\n"
         "                        close-after, stall, corrupt-tag, oversize, fua-start-end,\n"
         "                        stap-a (malformed), reorder, drop, drop-fragment;\n"
         "                        after AFTER packets (default 100),\n"
         "                        for the first SESSIONS connections (-1: all); COUNT: the\n"
         "                        packets a drop leaves out, or the ms a stall lasts before\n"
         "                        the backlog goes at once (default: it never ends)\n"
         "  --send-log-dir DIR    write DIR/send-<connection>.log per connection, one line\n"
         "                        per packet: kind seq timestamp epoch_ms monotonic_us marker\n";
}

}  // namespace service::media
