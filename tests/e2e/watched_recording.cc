/*
 * Offers a playback recording named "rec" from an in-process service and plays it into an
 * on-screen OpenGL window. The constructor prepares the process and builds the service; Play then
 * runs the player to its stop, leaving what it gathered in playing_ for callers to read.
 */
#include "watched_recording.h"

#include "gl_test_support.h"
#include "service_config.h"
#include "video/gl/video_surface_gl.h"
#include "video/gl/video_window.h"

namespace e2e_test {

WatchedRecording::WatchedRecording(service::media::RecordingPace pace,
                                   talvor::VideoCodingFormat format)
    : format_(format) {
  SetUpProcess();
  gltest::EnsureApplication();
  service::ServiceConfig config = SmallLiveConfig();
  service::StreamConfig recording = service::DefaultStream("rec", talvor::StreamType::Playback);
  recording.duration_ms = kRecordingMs;
  recording.video = format;
  config.streams.push_back(recording);
  config.media.pace = pace;
  // Built last, from the finished config, so that "rec" is among its streams before the player
  // asks for it.
  service_ = std::make_unique<handshake_test::Service>(config);
}

bool WatchedRecording::Play(std::string* failure) {
  std::unique_ptr<VideoWindow> window = gltest::ShowWindow(320, 240);
  if (!window) {
    *failure = "the window was not exposed";
    return false;
  }
  auto surface = std::make_unique<VideoSurfaceGL>();
  surface->SetWindow(window.get());
  if (!surface->InitGLWindow()) {
    *failure = "the window has no OpenGL context";
    return false;
  }
  surface->set_client_width(320);
  surface->set_client_height(240);
  playing_.player.playback_id = "rec";
  if (!playing_.Start(format_, 300, std::move(surface))) {
    *failure = "the player did not start";
    return false;
  }
  // A hang guard: the wait ends when the recording has played.
  const bool ended = test_support::WaitUntil(
      [&] {
        // No state may have been reported yet, and back() on an empty list is undefined.
        const auto states = playing_.player.states();
        return !states.empty() && states.back().first == kStopped;
      },
      std::chrono::seconds(60));
  // Runs after a timeout too, while the local window that the surface was given still exists.
  playing_.End();
  if (!ended) {
    *failure = "the recording did not play to its end";
  }
  return ended;
}

}  // namespace e2e_test
