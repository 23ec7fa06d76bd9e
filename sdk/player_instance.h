// The player view's record, shared with the engine, and the plain callbacks
// through which the engine reaches the view. Internal to the framework.
//
// Every callback takes the view's PlayerInstance as its first argument and
// does nothing when it is null or has no view. They run on the engine's
// threads (stream, statistics, audio output, video render); what they read
// of the record is either atomic, guarded by `text_mutex`, or written only
// before the engine starts. The view is not touched beyond reading its
// delegate, so the view's destruction (which stops the engine first) never
// races them.

#ifndef SDK_PLAYER_INSTANCE_H_
#define SDK_PLAYER_INSTANCE_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mutex.h"
#include "pull_stream.h"
#include "talvor/talvorplayer.h"

class VideoSurfaceGL;
class VideoWindow;
namespace talvor::video {
class VideoCodec;
}

// The presenter's listener: it holds the view as the drawing object's
// delegate.
struct PlayerSurfaceListener {
  TalvorPlayer* delegate = nullptr;
};

struct PlayerInstance {
  static constexpr int kConfigLive = 0;
  static constexpr int kConfigPlayback = 1;
  static constexpr size_t kTextSize = 256;
  static constexpr size_t kPlaybackIdSize = 512;
  static constexpr size_t kUserDataSize = 8192;

  TalvorPlayer* view = nullptr;  // Not owned.
  PlayerSurfaceListener listener;
  PullStream* pull_stream = nullptr;  // Owned; main thread creates and deletes it.
  VideoSurfaceGL* surface = nullptr;  // The presenter, owned by the video render.

  // Decoder catalogue, built once on the main thread.
  std::vector<talvor::video::VideoCodec*> codecs;  // Owned entries.
  std::vector<std::shared_ptr<TalvorPlayerVideoCodec>> codec_objects;
  std::vector<std::shared_ptr<TalvorPlayerVideoCodec>> codec_list;

  std::shared_ptr<TalvorPlayerStats> stats;
  std::atomic<int32_t> last_state{0};
  bool playing = false;  // Main thread.

  // Device texts: written once on the main thread before the engine exists.
  char model[kTextSize] = {};
  char device_id[kTextSize] = {};
  char os_version[kTextSize] = {};
  char bundle_identifier[kTextSize] = {};

  // Chosen by the host on the main thread, read by the stream thread during
  // the handshake.
  talvor::Mutex text_mutex;
  std::atomic<int32_t> config_type{kConfigLive};
  char application_key[kTextSize] GUARDED_BY(text_mutex) = {};
  char stream_id[kTextSize] GUARDED_BY(text_mutex) = {};
  char playback_id[kPlaybackIdSize] GUARDED_BY(text_mutex) = {};
  char video_codec_name[kTextSize] = {};  // Main thread.

  // The last connection failure sent to the delegate (stream thread); play()
  // and the playing state clear it.
  talvor::Mutex failure_mutex;
  std::optional<TalvorPlayerConnectionFailure> last_failure GUARDED_BY(failure_mutex);

  // Stream thread: what Key and UserData lend to the handshake.
  char handshake_key[kTextSize] = {};
  char user_data[kUserDataSize] = {};

  // Stored by the view's drawing-delegate methods (any thread).
  std::atomic<int64_t> rotate{0};
  std::atomic<bool> mirrored{false};
  std::atomic<int32_t> video_width{0};
  std::atomic<int32_t> video_height{0};
  std::atomic<int32_t> viewport_x{0};
  std::atomic<int32_t> viewport_y{0};
  std::atomic<int32_t> viewport_width{0};
  std::atomic<int32_t> viewport_height{0};
  // Main thread: the device pixel ratio and the client size last given to
  // the presenter.
  double scale = 1.0;
  int client_width = 0;
  int client_height = 0;
};

// ---- Callbacks the engine calls --------------------------------------------

TalvorPlayerError GetError(int code);
void Error(void* instance, int code);
void State(void* instance, int state);
void ConnectFailure(void* instance, const PullStream::AttemptResult& result);
// What the host is told of a failed attempt: the service's codes sorted into
// the kinds a person can act on.
TalvorPlayerConnectionFailure ConnectionFailureFrom(const PullStream::AttemptResult& result);
// Forgets the last failure sent, so the next one is sent whatever it is.
void ForgetConnectFailure(PlayerInstance* instance);
void Stats(void* instance, void* stats, int kind);
char* Key(void* instance);
void UserData(void* instance, void** buffer, int& length);
void AudioWaveformData(void* instance, short level);
void VideoSurfaceReset(void* instance, int, int, int, int, int, int);
void VideoSurfaceRestore(void* instance);
void VideoRenderFrame(void* instance,
                      int,
                      int,
                      int,
                      const char*,
                      const char*,
                      const char*,
                      const char*,
                      int,
                      int);

// Appends `text` to `out` as the inside of a JSON string: quotes, backslashes
// and control characters escaped, bytes that are not UTF-8 replaced by
// U+FFFD.
void AppendJsonEscaped(std::string& out, const char* text);

// ---- Device information (main thread, when the view is created) ------------

// Fills model, device_id, os_version and bundle_identifier.
void FillDeviceInfo(PlayerInstance* instance);
// "major.minor.patch" from a kernel release such as "6.1.0-18-amd64";
// missing numbers are 0.
std::string KernelVersionText(const char* release);
// A stable identifier of this machine for the service: a keyed hash of the
// machine ID (the raw ID never leaves the machine); empty without one.
std::string DeviceIdFromMachineId(const std::string& machine_id);

// ---- The engine's parts as the view uses them (main thread) ----------------

// Creates the pull stream, wires every callback into it and its renders and
// initialises it; false (with nothing left behind) on failure.
bool CreateEngine(PlayerInstance* instance);
// Stops and releases the engine: every engine thread has ended on return.
void DestroyEngine(PlayerInstance* instance);
// Hands the OpenGL window to the video presenter, which starts making ready
// what its first picture needs; false when it cannot draw.
bool AttachVideoWindow(PlayerInstance* instance, VideoWindow* window);
// Lets the presenter make ready what it can now (the window is on screen).
void PrepareVideoSurface(PlayerInstance* instance);
void SetSurfaceClientSize(PlayerInstance* instance, int width, int height);
void SetSurfaceReady(PlayerInstance* instance, bool ready);
void AbortSurface(PlayerInstance* instance);
// The audio render's volume and mute; false without an audio render.
bool SetRenderVolume(PlayerInstance* instance, uint16_t volume, uint16_t* applied);
bool SetRenderMute(PlayerInstance* instance, bool mute);
// The decoder catalogue and its host objects.
void FillCatalogue(PlayerInstance* instance);
void ClearCatalogue(PlayerInstance* instance);
bool InitAudioOutput();
void UnInitAudioOutput();

#endif  // SDK_PLAYER_INSTANCE_H_
