// What the end-to-end tests share: a player (PullStream with the handshake
// tests' callbacks) whose renders report to a Viewer, the development
// service in-process or as its program on a free port of 127.0.0.1, and a
// render clock that lets recorded pictures follow each other without
// waiting out their spacing.

#ifndef TESTS_E2E_E2E_HARNESS_H_
#define TESTS_E2E_E2E_HARNESS_H_

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handshake_harness.h"
#include "media_timeline.h"
#include "pull_stream.h"
#include "render/recording_surface.h"
#include "server.h"
#include "support/wait_until.h"
#include "video/render_clock.h"

namespace e2e_test {

// The player states as the engine's state callback carries them.
constexpr int kStopped = static_cast<int>(talvor::PlayerState::Stopped);
constexpr int kPlaying = static_cast<int>(talvor::PlayerState::Playing);
constexpr int kBuffering = static_cast<int>(talvor::PlayerState::Buffering);

// Once per test program: libsrtp for the player (and the in-process service),
// FFmpeg quiet, and no real-time scheduling for the audio threads, as for an
// ordinary user.
void SetUpProcess();

// A stream of 320x240 pictures at 30 fps, 300 kbit/s, a key frame every
// second, with Opus audio: small enough for the sanitizer builds.
service::ServiceConfig SmallLiveConfig();

// The RenderClock for recordings: waits longer than a millisecond (a
// picture's spacing) pass at once in simulated time; 1 ms polls for more
// frames take real time.
class FastRenderClock : public RenderClock {
 public:
  double Now() override;
  void Wait(unsigned ms) override;
  void Wake() override {}

 private:
  std::atomic<int64_t> simulated_ms_{0};
};

// A RenderClock running `speed` times faster than the steady clock: a long
// recording presented in a fraction of its length.
class ScaledRenderClock : public RenderClock {
 public:
  explicit ScaledRenderClock(double speed) : speed_(speed) {}
  double Now() override;
  void Wait(unsigned ms) override;
  void Wake() override {}

 private:
  const double speed_;
  const std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

// When something was presented: its RTP timestamp and the steady clock.
struct Presented {
  uint32_t timestamp;
  double seconds;
};

// The host side of the renders: which frames the video render decoded and
// presented (read from its timeline), and how many audio frames were played.
class Viewer {
 public:
  // Wires `stream`'s renders (after Init, before Start); their state
  // changes go to `player`. Pictures go to `surface`, or to a recording
  // surface when none is given.
  void Attach(PullStream* stream,
              handshake_test::Player* player,
              std::unique_ptr<VideoSurface> surface = nullptr);
  // Takes the timeline's last records and lets go of it, before the render
  // goes.
  void Detach();
  // The pictures as they came out of the decoder (just before they are
  // drawn), and the audio frames as each was decoded for the device.
  std::vector<Presented> pictures_shown() const;
  std::vector<Presented> sounds_played() const;

  int decoded() const;
  int pictures() const;
  // Pictures the surface drew (whichever surface it is).
  int drawn() const;
  int presented() const { return presented_; }
  int audio_frames_played() const { return audio_frames_; }
  // RTP timestamps of the frames handed to the decoder, in order.
  std::vector<uint32_t> timestamps() const;

 private:
  static void OnState(void* instance, int state);
  static void OnWaveform(void* instance, short level);
  // Takes the timeline's new records into the counts (polled often enough
  // that none is overwritten first).
  void ReadTimeline() const;

  handshake_test::Player* player_ = nullptr;
  PullStream* stream_ = nullptr;
  const talvor::VideoTimeline* timeline_ = nullptr;  // Guarded by mutex_.
  std::atomic<int> presented_{0};
  std::atomic<int> audio_frames_{0};
  mutable std::mutex mutex_;
  mutable uint64_t read_ = 0;                 // Guarded by mutex_.
  mutable int decoded_ = 0;                   // Guarded by mutex_.
  mutable int pictures_ = 0;                  // Guarded by mutex_.
  mutable int drawn_ = 0;                     // Guarded by mutex_.
  mutable std::vector<uint32_t> timestamps_;  // Guarded by mutex_.
  mutable std::vector<Presented> shown_;      // Guarded by mutex_.
  std::vector<Presented> sounds_;             // Guarded by mutex_.
  // Reads the timeline now and then, so that a long run loses no record to
  // the ring's wrap while the test is busy elsewhere.
  std::thread reader_;
  std::atomic<bool> reading_{false};
};

// A player of one stream: the controller, its callbacks and its viewer.
// The video render paces by `video_clock` when one is given.
struct Playing {
  explicit Playing(RenderClock* video_clock = nullptr) : stream(video_clock) {}

  handshake_test::Player player;
  Viewer viewer;
  PullStream stream;

  // Inits and starts the controller with `codec` for `format`; the video
  // render presents through `surface` (else a RecordingSurface that counts
  // what it presents).
  bool Start(talvor::VideoCodingFormat format,
             int buffer_ms = 300,
             std::unique_ptr<VideoSurface> surface = nullptr,
             talvor::VideoCodec codec = talvor::VideoCodec::FFmpeg);
  // Stop and UnInit; safe twice.
  void End();
  ~Playing() { End(); }

 private:
  bool ended_ = false;
  bool started_ = false;
};

// The statistics count the frames handed to the decoder (pictures, not
// slices): over `playing`'s updates never more than were decoded, and by
// each update at least those decoded before the one before it (the
// statistics thread takes its count after reporting the previous update).
// Checked by counts, not by the rate over a second of the steady clock.
void ExpectFramesCounted(const Playing& playing);

// The stream never made the player reconnect: every connection but the one
// that played ended in a failed handshake (under load a slow first handshake
// can make the player give up and try again before any picture).
void ExpectNoReconnect(const handshake_test::Service& service, const Playing& playing);

// The development service as its program (build/tools/talvor-service), on a
// free port that the player's service setting is pointed at. Its connection
// log goes to the test's standard error.
class ServiceProgram {
 public:
  explicit ServiceProgram(const std::vector<std::string>& arguments);
  ~ServiceProgram();

  bool running() const { return pid_ > 0; }
  // SIGTERM, then the exit status (-1 when it did not end within 5 s).
  int Terminate();

 private:
  pid_t pid_ = -1;
};

// The RTP timestamps of a recording's start, audio and video, as the
// service's first session description announced them; false without one.
bool RecordingStart(const handshake_test::Service& service, uint32_t* audio, uint32_t* video);

// Sanitizer builds keep freed memory in quarantine and shadow it: their
// resident size says nothing about the player's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMeasureResidentSize = false;
#else
constexpr bool kMeasureResidentSize = true;
#endif

// This process's resident set, in KiB.
int64_t ResidentKib();

// Runs `arguments` (the program first, found on PATH) to its end, killing
// it after `timeout`; its exit status, or -1 when it could not run or was
// killed.
int RunProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout);

// A UDP port of 127.0.0.1 that was free a moment ago.
int FreeUdpPort();

// A fresh directory under /tmp, removed with its files at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// RTP timestamps of successive pictures of a 30 fps stream, and the steps
// between successive `timestamps` that are not one picture long (give or
// take the tick a sender's rounding of 1/30 s costs).
inline constexpr uint32_t kTicksPerPicture30 = 3000;
std::vector<uint32_t> IrregularSteps(const std::vector<uint32_t>& timestamps,
                                     uint32_t ticks_per_picture = kTicksPerPicture30);

}  // namespace e2e_test

#endif  // TESTS_E2E_E2E_HARNESS_H_
