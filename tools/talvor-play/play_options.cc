/*
 * Turns the command line into a PlayOptions, or into one sentence saying what is wrong with it. A
 * single pass from left to right handles flags first, then options that take the next argument as
 * their value, and checks each value before storing it. The first mistake ends the parse with
 * nullopt and the text in *error. Host, port and key stay unset when not given, which leaves the
 * environment and built-in defaults to the caller.
 */
#include "play_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace play {
namespace {

// Accepts a whole decimal number from low to high and writes *out on success alone. Twenty
// characters are enough for the longest long long, -9223372036854775808. Leading spaces and a plus
// sign pass, as strtoll skips them.
bool ParseInteger(const std::string& text, long long low, long long high, long long* out) {
  if (text.empty() || text.size() > 20) {
    return false;
  }
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old error would otherwise reject a
  // good number.
  errno = 0;
  const long long value = strtoll(text.c_str(), &end, 10);
  // For "80x" end stops at the x, so the text is refused instead of being read as 80.
  if (errno != 0 || *end != '\0' || value < low || value > high) {
    return false;
  }
  *out = value;
  return true;
}

bool IsIdentifier(const std::string& text) {
  if (text.empty() || text.size() > 64) {
    return false;
  }
  for (char c : text) {
    // Plain ASCII ranges, unlike isalnum, do not depend on the locale. "cam1" passes; "cam-1" and
    // any UTF-8 letter beyond ASCII do not.
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The ranges in this text repeat the checks in ParsePlayOptions, so change both together. It ends
// in a newline because main prints it as it is.
std::string PlayUsage() {
  return "usage: talvor-play [OPTIONS]\n"
         "  --host HOST        streaming service host (default TALVOR_SERVICE_HOST or 127.0.0.1)\n"
         "  --port PORT        its port (default TALVOR_SERVICE_PORT or 8888)\n"
         "  --key KEY          application key (default TALVOR_APP_KEY, else the build's)\n"
         "  --stream ID        play the live stream ID (default \"demo\")\n"
         "  --playback ID      play the recording ID instead\n"
         "  --buffer MS        buffer time in milliseconds, 0 to 2000 (default 0)\n"
         "  --decoder NAME     video decoder (default: the first --list-decoders shows)\n"
         "  --volume N         volume, 0 to 100 (default 50)\n"
         "  --mute             start muted\n"
         "  --duration S       stop after S seconds (default: until interrupted)\n"
         "  --timeline FILE    write one JSON line per video and audio frame to FILE\n"
         "  --list-decoders    print the decoders this machine offers and exit\n"
         "  --headless         show no window (decoding and drawing still run; an X\n"
         "                     display is still needed, e.g. xvfb-run -a talvor-play ...)\n"
         "  --help             this text\n"
         "Prints one JSON line per state change and per statistics update.\n";
}

std::optional<PlayOptions> ParsePlayOptions(const std::vector<std::string>& args,
                                            std::string* error) {
  PlayOptions options;
  // Both options write the same stream_id, so these flags are what shows that both were given.
  bool stream_given = false;
  bool playback_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--mute") {
      options.mute = true;
      continue;
    }
    if (option == "--list-decoders") {
      options.list_decoders = true;
      continue;
    }
    if (option == "--headless") {
      options.headless = true;
      continue;
    }
    if (option == "--help" || option == "-h") {
      options.help = true;
      continue;
    }
    // Tested before the value is looked for, so an unknown option at the end of the line is
    // reported as unknown and not as lacking a value.
    const bool takes_value =
        option == "--host" || option == "--port" || option == "--key" || option == "--stream" ||
        option == "--playback" || option == "--buffer" || option == "--decoder" ||
        option == "--volume" || option == "--duration" || option == "--timeline";
    if (!takes_value) {
      *error = "unknown option '" + option + "'";
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      *error = option + " needs a value";
      return std::nullopt;
    }
    // The next argument is taken whatever it looks like: "--key --mute" sets the key to "--mute"
    // and does not mute.
    const std::string& value = args[++i];
    long long number = 0;
    if (option == "--host") {
      if (value.empty()) {
        *error = "--host needs a host name";
        return std::nullopt;
      }
      options.host = value;
    } else if (option == "--port") {
      // The range keeps the cast below exact: 70000 is refused here, where a uint16_t would wrap
      // it to 4464.
      if (!ParseInteger(value, 1, 65535, &number)) {
        *error = "--port '" + value + "' is not a port (1 to 65535)";
        return std::nullopt;
      }
      options.port = static_cast<uint16_t>(number);
    } else if (option == "--key") {
      if (value.empty() || value.size() > 255) {
        *error = "--key must be 1 to 255 characters";
        return std::nullopt;
      }
      options.key = value;
    } else if (option == "--stream" || option == "--playback") {
      if (!IsIdentifier(value)) {
        *error = option + " '" + value + "' is not an ID (1 to 64 letters and digits)";
        return std::nullopt;
      }
      (option == "--stream" ? stream_given : playback_given) = true;
      // If the same option is repeated, the last ID counts.
      options.stream_id = value;
      options.playback = option == "--playback";
    } else if (option == "--buffer") {
      if (!ParseInteger(value, 0, 2000, &number)) {
        *error = "--buffer '" + value + "' is not a buffer time (0 to 2000 ms)";
        return std::nullopt;
      }
      options.buffer_ms = static_cast<uint64_t>(number);
    } else if (option == "--decoder") {
      if (value.empty()) {
        *error = "--decoder needs a name (see --list-decoders)";
        return std::nullopt;
      }
      options.decoder = value;
    } else if (option == "--volume") {
      if (!ParseInteger(value, 0, 100, &number)) {
        *error = "--volume '" + value + "' is not a volume (0 to 100)";
        return std::nullopt;
      }
      options.volume = static_cast<uint16_t>(number);
    } else if (option == "--duration") {
      char* end = nullptr;
      // main parses before QApplication sets the user's locale, so the decimal separator is a
      // point. "1.5" and "1e3" are both accepted.
      const double seconds = strtod(value.c_str(), &end);
      // strtod also reads "inf" and "nan", which isfinite refuses. The upper limit keeps the
      // timer's milliseconds within an int: 1e6 seconds are 1e9 ms.
      if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 ||
          seconds > 1e6) {
        *error = "--duration '" + value + "' is not a number of seconds above 0";
        return std::nullopt;
      }
      options.duration_s = seconds;
    } else if (option == "--timeline") {
      if (value.empty()) {
        *error = "--timeline needs a file name";
        return std::nullopt;
      }
      options.timeline_path = value;
    }
  }
  // Checked after the loop, so the order of the two options does not matter.
  if (stream_given && playback_given) {
    *error = "give --stream or --playback, not both";
    return std::nullopt;
  }
  return options;
}

}  // namespace play
