// talvor-play's command line.

#ifndef TOOLS_TALVOR_PLAY_PLAY_OPTIONS_H_
#define TOOLS_TALVOR_PLAY_PLAY_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace play {

inline constexpr char kDefaultStream[] = "demo";  // The development service's stream.

struct PlayOptions {
  std::optional<std::string> host;
  std::optional<uint16_t> port;
  std::optional<std::string> key;
  std::string stream_id = kDefaultStream;  // Live, unless `playback`.
  bool playback = false;
  uint64_t buffer_ms = 0;
  std::optional<std::string> decoder;  // Default: the first the catalogue offers.
  std::optional<uint16_t> volume;
  bool mute = false;
  double duration_s = 0;                     // 0: until interrupted.
  std::optional<std::string> timeline_path;  // One line per frame written there.
  bool list_decoders = false;
  bool headless = false;
  bool help = false;
};

// Reads argv[1..]. On a bad argument returns nullopt with `error` set.
std::optional<PlayOptions> ParsePlayOptions(const std::vector<std::string>& args,
                                            std::string* error);
std::string PlayUsage();

}  // namespace play

#endif  // TOOLS_TALVOR_PLAY_PLAY_OPTIONS_H_
