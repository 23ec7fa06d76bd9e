/*
 * Runs end-to-end playback inside the test process: Playing joins a pull stream to a player and a
 * Viewer, and the expectation helpers compare what these gathered. The Viewer's thread polls the
 * video render's timeline, and its getters read on from the same position under the same mutex, so
 * no record is counted twice. Everything must be attached before the stream starts, and the viewer
 * detached before the stream is torn down. The remaining helpers start outside programs with
 * bounded waits, supply render clocks, and look up memory, ports and timestamp steps.
 */
#include "e2e_harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "audio/audio_render.h"
#include "audio/realtime_refused.h"
#include "globals.h"
#include "session_description.h"
#include "video/video_render.h"

extern char** environ;

namespace e2e_test {

// The work runs once per process, as the initializer of a static local; later calls only assert
// the stored result. Call it before starting other threads, since those already running keep their
// privilege.
void SetUpProcess() {
  static const bool done = [] {
    handshake_test::InitSrtpOnce();
    av_log_set_level(AV_LOG_ERROR);
    // Threads made from here on inherit the missing privilege.
    return audio_test::DropRealtimePrivilege();
  }();
  ASSERT_TRUE(done);
}

// Keeps the shared test service's settings and changes only the media; 320 by 240 matches the
// client size of the viewer's default surface.
service::ServiceConfig SmallLiveConfig() {
  service::ServiceConfig config = handshake_test::Service::Config();
  config.media.width = 320;
  config.media.height = 240;
  config.media.fps = 30;
  config.media.video_bitrate_kbps = 300;
  config.media.keyframe_interval_ms = 1000;
  return config;
}

double FastRenderClock::Now() {
  return static_cast<double>(simulated_ms_.load()) / 1000.0;
}

// Simulated time moves by the full wait, but only waits of 0 or 1 ms really sleep, so that a loop
// polling in such short steps does not spin. A 20 ms wait returns at once with the clock 20 ms
// further on.
void FastRenderClock::Wait(unsigned ms) {
  simulated_ms_ += ms;
  if (ms <= 1) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

double ScaledRenderClock::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count() * speed_;
}

// Divides by the factor that Now multiplies by, so the two agree: at speed 4, a 20 ms wait sleeps
// 5 ms, in which Now advances by 20 ms.
void ScaledRenderClock::Wait(unsigned ms) {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms / speed_));
}

namespace {

// Seconds on the steady clock, the scale on which ExpectFramesCounted compares the player's times
// with the timeline's.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void Viewer::Attach(PullStream* stream,
                    handshake_test::Player* player,
                    std::unique_ptr<VideoSurface> surface) {
  // Set before the callbacks are installed, because OnState and OnWaveform go through these
  // pointers.
  player_ = player;
  stream_ = stream;
  AudioRender* audio = stream->audio_render();
  audio->set_instance(this);
  audio->set_state_callback(&Viewer::OnState);
  audio->set_waveform_callback(&Viewer::OnWaveform);
  VideoRender* video = stream->video_render();
  video->set_instance(this);
  video->set_state_callback(&Viewer::OnState);
  timeline_ = &video->timeline();
  // Starts after the records already written, so frames from before the attachment are not
  // counted.
  read_ = timeline_->written();
  // Only this default surface advances presented_; with a surface from the caller, drawn() still
  // counts presentations, as it relies on the timeline.
  if (surface == nullptr) {
    auto recording = std::make_unique<RecordingSurface>();
    recording->set_client_width(320);
    recording->set_client_height(240);
    recording->set_on_render([this] { ++presented_; });
    surface = std::move(recording);
  }
  video->set_surface(std::move(surface));
  reading_ = true;
  // Polls often enough to keep ahead of the ring's writer, which overwrites old records once it
  // has gone round.
  reader_ = std::thread([this] {
    while (reading_) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ReadTimeline();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

// The caller must hold mutex_, since the reader thread and the getters all advance read_ here. The
// end is fixed on entry, so a busy writer cannot keep the loop, and the lock, going. One record
// may carry several flags and then counts once under each.
void Viewer::ReadTimeline() const {
  if (timeline_ == nullptr) {
    return;
  }
  for (const uint64_t written = timeline_->written(); read_ < written; ++read_) {
    talvor::VideoFrameTimes times;
    if (!timeline_->Read(read_, &times)) {
      ADD_FAILURE() << "timeline record " << read_ << " overwritten before it was read";
      // The loop still steps past the lost record, so each loss is reported once and not retried.
      continue;
    }
    if ((times.flags & talvor::kVideoFrameDecoded) != 0) {
      ++decoded_;
      timestamps_.push_back(times.rtp_timestamp);
    }
    if ((times.flags & talvor::kVideoFramePicture) != 0) {
      ++pictures_;
      shown_.push_back({times.rtp_timestamp, static_cast<double>(times.decode_end_ns) / 1e9});
    }
    if ((times.flags & talvor::kVideoFramePresented) != 0) {
      ++drawn_;
    }
  }
}

// Joins the reader before locking, because the reader needs the mutex to finish its round and
// would deadlock otherwise. The last read collects what was written since that round; clearing
// timeline_ then leaves the getters with the final numbers and no access to the render.
void Viewer::Detach() {
  reading_ = false;
  if (reader_.joinable()) {
    reader_.join();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ReadTimeline();
  timeline_ = nullptr;
}

// Catches up with the timeline first, so the count includes records the polling thread has not
// reached yet.
int Viewer::decoded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  ReadTimeline();
  return decoded_;
}

int Viewer::pictures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  ReadTimeline();
  return pictures_;
}

int Viewer::drawn() const {
  std::lock_guard<std::mutex> lock(mutex_);
  ReadTimeline();
  return drawn_;
}

std::vector<Presented> Viewer::pictures_shown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  ReadTimeline();
  return shown_;
}

// Needs no timeline read, as OnWaveform adds the sounds directly.
std::vector<Presented> Viewer::sounds_played() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sounds_;
}

std::vector<uint32_t> Viewer::timestamps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  ReadTimeline();
  return timestamps_;
}

void Viewer::OnState(void* instance, int state) {
  static_cast<Viewer*>(instance)->player_->RecordState(state);
}

void Viewer::OnWaveform(void* instance, short) {
  auto* viewer = static_cast<Viewer*>(instance);
  ++viewer->audio_frames_;
  // Called as each frame is decoded for the device: the frame's timestamp
  // is the render's latest decoded one.
  const uint32_t timestamp = viewer->stream_->audio_render()->stats()->last_decoded_timestamp;
  std::lock_guard<std::mutex> lock(viewer->mutex_);
  viewer->sounds_.push_back({timestamp, SteadySeconds()});
}

// If Init fails, started_ stays false and no viewer is attached, so End then skips UnInit.
bool Playing::Start(talvor::VideoCodingFormat format,
                    int buffer_ms,
                    std::unique_ptr<VideoSurface> surface,
                    talvor::VideoCodec codec) {
  player.Attach(&stream);
  if (!stream.Init()) {
    return false;
  }
  started_ = true;
  viewer.Attach(&stream, &player, std::move(surface));
  stream.SetBufferTime(buffer_ms);
  stream.set_codec(codec);
  stream.set_video_coding_format(format);
  // Last: the stream thread connects as soon as it sees `running`.
  stream.SetRunning(true);
  stream.Start();
  return true;
}

// Takes effect once. Detach must precede UnInit, because until then the viewer reads a timeline
// that belongs to the stream's video render.
void Playing::End() {
  if (ended_) {
    return;
  }
  ended_ = true;
  stream.Stop();
  viewer.Detach();
  if (started_) {
    stream.UnInit();
  }
}

// One connection for the start and one for each recorded failure: two failures allow exactly three
// connections.
void ExpectNoReconnect(const handshake_test::Service& service, const Playing& playing) {
  EXPECT_EQ(service.connections(), 1 + static_cast<int>(playing.player.failures().size()));
}

// Bounds the sum of the per-update frame counts from both sides: no more than the frames decoded,
// and no fewer than the pictures finished between the last buffering and the last update but one.
void ExpectFramesCounted(const Playing& playing) {
  // The times of updates and states count from the player's construction,
  // in whole milliseconds: a margin of a few covers the rounding.
  constexpr double kMarginMs = 5;
  // Moves the player's times onto the steady clock: at 50000 ms with 12000 elapsed the origin is
  // 38000, so an update at 3000 falls at 41000.
  const double origin_ms = SteadySeconds() * 1000 - playing.player.ElapsedMs();
  const std::vector<Presented> shown = playing.viewer.pictures_shown();
  ASSERT_FALSE(shown.empty());
  // The renders run on for a moment after the viewer has let go of the
  // timeline: only updates before the last picture it saw count, as every
  // frame counted by then had its record read.
  std::vector<double> times_ms;
  int counted = 0;
  for (const auto& [stats, ms] : playing.player.updates()) {
    if (origin_ms + ms + kMarginMs < shown.back().seconds * 1000) {
      counted += stats.video_frame_per_second;
      times_ms.push_back(origin_ms + ms);
    }
  }
  ASSERT_GE(times_ms.size(), 2u);
  EXPECT_LE(counted, playing.viewer.decoded());
  // Buffering again starts the count afresh.
  double counting_since_ms = 0;
  for (const auto& [state, ms] : playing.player.states()) {
    if (state == kBuffering) {
      counting_since_ms = origin_ms + ms + kMarginMs;
    }
  }
  // Stopping at the last update but one leaves a whole interval for pictures finished close to an
  // update; the assertion above keeps the index in range.
  const double before_ms = times_ms[times_ms.size() - 2] - kMarginMs;
  const auto decoded_before = std::count_if(shown.begin(), shown.end(), [&](const Presented& p) {
    return p.seconds * 1000 > counting_since_ms && p.seconds * 1000 < before_ms;
  });
  EXPECT_GE(counted, decoded_before);
}

// Port 0 lets the system choose a free port, which the program reports in its first line of
// output. Any failure is recorded as a test failure, and pid_ is then left without a running
// child.
ServiceProgram::ServiceProgram(const std::vector<std::string>& arguments) {
  const std::string program = TALVOR_SERVICE_PROGRAM;
  std::vector<std::string> words = {program, "--port", "0"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers lead into words, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) {
    ADD_FAILURE() << "pipe";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this end left open here, a child that exits early would never cause an end of file, and
  // the loop below would sit out its timeout.
  close(out[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(out[0]);
    ADD_FAILURE() << "cannot start " << program;
    return;
  }
  // "talvor-service: listening on 127.0.0.1:PORT"
  std::string line;
  char c = 0;
  pollfd pfd = {out[0], POLLIN, 0};
  // Reads single bytes up to the newline; the ten seconds apply to each byte, not to the whole
  // line.
  while (line.find('\n') == std::string::npos && poll(&pfd, 1, 10000) > 0 &&
         read(out[0], &c, 1) == 1) {
    line += c;
  }
  close(out[0]);
  // The last colon stands before the port; the first one follows the program's name.
  const size_t colon = line.rfind(':');
  if (line.rfind("talvor-service: listening on ", 0) != 0 || colon == std::string::npos) {
    ADD_FAILURE() << "service did not start: " << line;
    Terminate();
    return;
  }
  talvor::SetServiceHost("127.0.0.1");
  talvor::SetServicePort(static_cast<uint16_t>(std::atoi(line.c_str() + colon + 1)));
}

ServiceProgram::~ServiceProgram() {
  Terminate();
}

// Asks with SIGTERM, polls for up to five seconds, then kills; the child is reaped either way. The
// result is the raw wait status, not an exit code, or -1 if nothing was running or the kill was
// needed. Resetting pid_ makes a later call, such as the destructor's, do nothing.
int ServiceProgram::Terminate() {
  if (pid_ <= 0) {
    return -1;
  }
  kill(pid_, SIGTERM);
  int status = 0;
  pid_t ended = 0;
  test_support::WaitUntil(
      [&] {
        ended = waitpid(pid_, &status, WNOHANG);
        return ended != 0;
      },
      std::chrono::seconds(5));
  if (ended == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  return ended == 0 ? -1 : status;
}

// Takes both start timestamps from the first session's description and leaves the outputs alone on
// failure. The values are parsed wide and cut to their low 32 bits, so 4294967297 becomes 1.
bool RecordingStart(const handshake_test::Service& service, uint32_t* audio, uint32_t* video) {
  const std::vector<service::SessionDescription> sessions = service.sessions();
  if (sessions.empty()) {
    return false;
  }
  const std::string& text = sessions.front().text;
  const size_t at = text.find("a=presentation-timestamp-range:");
  unsigned long long a = 0;
  unsigned long long v = 0;
  if (at == std::string::npos ||
      sscanf(text.c_str() + at, "a=presentation-timestamp-range:%llu/%llu", &a, &v) != 2) {
    return false;
  }
  *audio = static_cast<uint32_t>(a);
  *video = static_cast<uint32_t>(v);
  return true;
}

// The second field of statm counts resident pages: 500 pages of 4096 bytes give 2000. An
// unreadable file gives 0.
int64_t ResidentKib() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0;
  int64_t resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Returns the exit code, or -1 for an empty command, a failed start, a timeout or death by a
// signal; exit codes run from 0 to 255, so the two cannot be confused.
int RunProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) {
  std::vector<std::string> words = arguments;
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The closing null is always there, so a size below 2 means that no program was named.
  if (argv.size() < 2 || posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    return -1;
  }
  int status = 0;
  pid_t ended = 0;
  test_support::WaitUntil(
      [&] {
        ended = waitpid(pid, &status, WNOHANG);
        return ended != 0;
      },
      timeout);
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binds to port 0 on loopback and asks which port the system chose, or returns -1. The socket is
// closed again, so nothing holds the port after the return.
int FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = -1;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) {
    close(fd);
  }
  return port;
}

TempDir::TempDir() {
  // A writable array, because mkdtemp puts the final name in place of the X's. If it fails, path_
  // stays empty and the destructor removes nothing.
  char pattern[] = "/tmp/talvor-e2e.XXXXXX";
  if (mkdtemp(pattern) != nullptr) {
    path_ = pattern;
  }
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    std::error_code ignored;
    // This overload reports errors through its argument, where the other would throw out of a
    // destructor.
    std::filesystem::remove_all(path_, ignored);
  }
}

// Lists the steps more than one tick away from the expected one: for 3000, steps of 2999 to 3001
// pass. Fewer than two timestamps give an empty list.
std::vector<uint32_t> IrregularSteps(const std::vector<uint32_t>& timestamps,
                                     uint32_t ticks_per_picture) {
  std::vector<uint32_t> steps;
  for (size_t i = 1; i < timestamps.size(); ++i) {
    // Unsigned subtraction carries over the 32-bit wrap: 4294967040 to 2744 is a step of 3000. A
    // step backwards turns into a huge one and is reported.
    const uint32_t step = timestamps[i] - timestamps[i - 1];
    if (step + 1 < ticks_per_picture || step > ticks_per_picture + 1) {
      steps.push_back(step);
    }
  }
  return steps;
}

}  // namespace e2e_test
