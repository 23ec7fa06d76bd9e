// talvor-play: a command-line player on the TalvorPlayer framework. It shows
// the player in a window (or none with --headless) and prints one JSON line
// per state change, per statistics update and per connection failure, for
// scripts and benchmarks. It makes no connection of its own: why a stream
// does not start is what the player reports.

#include <malloc.h>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include <talvor/talvorplayer.h>

#include "play_options.h"
#include "timeline_log.h"

namespace {

// A stream that has not begun buffering by then is taken as refused.
constexpr int kStartTimeoutMs = 10000;

// OnSignal sets it and a timer in Run polls it. Nothing clears it, so a signal that arrives during
// start-up still ends the run at the first poll.
std::atomic<int> g_signal{0};

// A signal handler may not take locks, allocate or call Qt, so it just stores the number and
// leaves closing down to the event loop.
void OnSignal(int signal_number) {
  g_signal = signal_number;
}

// Initialised before main runs, so time_ms counts from about the start of the process. The steady
// clock keeps it from jumping when the system time is changed.
const auto kStart = std::chrono::steady_clock::now();

qint64 ElapsedMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               kStart)
      .count();
}

// One lock for stdout and stderr together, so that PrintJson and Fail do not mix their lines when
// both streams go to one terminal.
std::mutex g_output_mutex;

void PrintJson(const QJsonObject& object) {
  // Compact JSON holds no line breaks, and those inside strings are escaped, so the newline
  // written below is what ends a record.
  const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
  std::lock_guard<std::mutex> lock(g_output_mutex);
  fwrite(line.constData(), 1, line.size(), stdout);
  fputc('\n', stdout);
  // Into a pipe or a file stdout is block buffered: without the flush a script would see events
  // long after they happened.
  fflush(stdout);
}

void Fail(const std::string& message) {
  std::lock_guard<std::mutex> lock(g_output_mutex);
  fprintf(stderr, "talvor-play: %s\n", message.c_str());
}

// The state line also carries the number itself, so a state without a name here can still be told
// apart.
const char* StateName(int64_t state) {
  switch (state) {
    case 0:
      return "stopped";
    case 1:
      return "playing";
    case 2:
      return "buffering";
    default:
      return "unknown";
  }
}

const char* FailureKindName(TalvorPlayerConnectionFailure::Kind kind) {
  using Kind = TalvorPlayerConnectionFailure::Kind;
  // There is no default label, so a compiler can warn when Kind gains a value that has no name
  // here. The return after the switch covers a value outside the enumeration.
  switch (kind) {
    case Kind::kServiceUnreachable:
      return "service_unreachable";
    case Kind::kStreamNotFound:
      return "stream_not_found";
    case Kind::kKeyRefused:
      return "key_refused";
    case Kind::kServiceError:
      return "service_error";
    case Kind::kBadReply:
      return "bad_reply";
  }
  return "unknown";
}

// The failure in words, for people reading standard error.
std::string FailureText(const TalvorPlayerConnectionFailure& failure, const std::string& service) {
  using Kind = TalvorPlayerConnectionFailure::Kind;
  // The service's own code and message appear in two of the cases. With code 500 and message
  // "busy", kServiceError ends in "answered with error 500: busy".
  switch (failure.kind) {
    case Kind::kServiceUnreachable:
      return "cannot reach the streaming service at " + service;
    case Kind::kStreamNotFound:
      return "the service at " + service + " has no stream of that ID";
    case Kind::kKeyRefused:
      return "the service at " + service + " refused the application key (" +
             std::to_string(failure.code) + " " + failure.message.toStdString() + ")";
    case Kind::kServiceError:
      return "the service at " + service + " answered with error " + std::to_string(failure.code) +
             ": " + failure.message.toStdString();
    case Kind::kBadReply:
      return "the service at " + service + " sent replies the player cannot read";
  }
  return "the connection failed";
}

// Used for the failure event and again inside the end record. QJsonValue has constructors for int,
// qint64 and double; another wide integer type would make the call ambiguous, hence the casts to
// qint64 in this file.
QJsonObject FailureJson(const TalvorPlayerConnectionFailure& failure) {
  return {{"kind", FailureKindName(failure.kind)},
          {"code", static_cast<qint64>(failure.code)},
          {"message", failure.message}};
}

// Prints what the player reports and keeps what Run needs to judge the outcome. started_ and
// played_ are set and not reset, so a stream that played and then stopped still counts as played.
// Atomics and the mutex allow the callbacks to come on a different thread from the one that reads
// the results.
class PlayDelegate : public TalvorPlayerDelegate {
 public:
  bool started() const { return started_; }
  bool played() const { return played_; }
  // Returns a copy made under the lock; a reference would be read after the lock is gone, while a
  // new failure may be overwriting it.
  std::optional<TalvorPlayerConnectionFailure> lastFailure() const {
    std::lock_guard<std::mutex> lock(failure_mutex_);
    return last_failure_;
  }

  void playerDidChangeState(TalvorPlayer*, int64_t state) override {
    // Any state but 0, even one without a name, counts as started and satisfies the watchdog in
    // Run. State 1 alone counts as played, which decides the exit code.
    if (state != 0) {
      started_ = true;
    }
    if (state == 1) {
      played_ = true;
    }
    PrintJson({{"event", "state"},
               {"time_ms", ElapsedMs()},
               {"state", static_cast<qint64>(state)},
               {"name", StateName(state)}});
  }

  void playerDidStats(TalvorPlayer*, const std::shared_ptr<TalvorPlayerStats>& stats) override {
    // 250000 bytes per second give a bitrate_kbps of 2000. The exchange reads and clears the level
    // count in one step, so audio_levels covers the time since the previous statistics line and no
    // callback in between is lost.
    QJsonObject line = {{"event", "stats"},
                        {"time_ms", ElapsedMs()},
                        {"duration_s", stats->durationTime()},
                        {"bytes_per_second", static_cast<qint64>(stats->bytePerSecond())},
                        {"bitrate_kbps", static_cast<double>(stats->bytePerSecond()) * 8 / 1000},
                        {"latency_ms", stats->latency()},
                        {"audio_levels", static_cast<qint64>(levels_.exchange(0))}};
    // Without an audio stream the "audio" key is left out rather than written as null; "video"
    // below works the same way.
    if (auto audio = stats->getAudioStream()) {
      line["audio"] = QJsonObject{{"codec", audio->codec()},
                                  {"channels", static_cast<qint64>(audio->channel())},
                                  {"sample_rate", static_cast<qint64>(audio->sampleRate())},
                                  {"dropped_frames", static_cast<qint64>(audio->dropFrames())}};
    }
    if (auto video = stats->getVideoStream()) {
      line["video"] = QJsonObject{{"codec", video->codec()},
                                  {"width", static_cast<qint64>(video->width())},
                                  {"height", static_cast<qint64>(video->height())},
                                  {"display_width", static_cast<qint64>(video->displayWidth())},
                                  {"display_height", static_cast<qint64>(video->displayHeight())},
                                  {"fps", static_cast<qint64>(video->framePerSecond())},
                                  {"dropped_frames", static_cast<qint64>(video->dropFrames())}};
    }
    PrintJson(line);
  }

  void playerDidAudioWaveformData(TalvorPlayer*, int16_t) override { ++levels_; }

  void playerDidFailToConnect(TalvorPlayer*,
                              const TalvorPlayerConnectionFailure& failure) override {
    {
      // The block ends this lock before PrintJson takes g_output_mutex, so the two are not held
      // together and cannot deadlock.
      std::lock_guard<std::mutex> lock(failure_mutex_);
      last_failure_ = failure;
    }
    QJsonObject line = FailureJson(failure);
    line["event"] = "failure";
    line["time_ms"] = ElapsedMs();
    PrintJson(line);
  }

 private:
  std::atomic<bool> started_{false};
  std::atomic<bool> played_{false};
  mutable std::mutex failure_mutex_;
  std::optional<TalvorPlayerConnectionFailure> last_failure_;  // Guarded by failure_mutex_.
  std::atomic<int64_t> levels_{0};
};

// Prints in the order of enumeration. Run takes the first entry when no decoder is named, so the
// first line shows the default.
void PrintDecoders(const TalvorPlayer& player) {
  for (const auto& codec : player.enumerateVideoCodecs()) {
    QJsonArray gpus;
    for (const auto& gpu : codec->gpus()) {
      gpus.append(gpu->name());
    }
    PrintJson({{"event", "decoder"},
               {"name", codec->name()},
               {"description", codec->description()},
               {"format", codec->format()},
               {"hardware_accelerated", codec->hardwareAccelerated()},
               {"gpus", gpus}});
  }
}

// The option wins over the environment, and the environment over the key built in. A variable that
// is set but empty counts as not set.
std::string ApplicationKey(const play::PlayOptions& options) {
  if (options.key.has_value()) {
    return *options.key;
  }
  if (const char* key = getenv("TALVOR_APP_KEY"); key != nullptr && *key != '\0') {
    return key;
  }
  return TALVOR_PLAY_DEFAULT_KEY;
}

// Returns the exit code: 2 for a decoder name that is not offered, 1 when something fails or
// nothing plays, otherwise 0. On the early returns too, the player is destroyed before control is
// back in main.
int Run(QApplication& app, const play::PlayOptions& options) {
  if (options.host.has_value()) {
    TalvorPlayer::setServiceHost(QString::fromStdString(*options.host));
  }
  if (options.port.has_value()) {
    TalvorPlayer::setServicePort(*options.port);
  }
  // Read back from the player, so the start line and the failure texts name the host and port in
  // force even when no option set them.
  const std::string host = TalvorPlayer::serviceHost().toStdString();
  const uint16_t port = TalvorPlayer::servicePort();

  std::unique_ptr<TalvorPlayer> player(TalvorPlayer::create());
  if (player == nullptr) {
    Fail("cannot create the player (no usable OpenGL for the video window?)");
    return 1;
  }
  if (options.list_decoders) {
    PrintDecoders(*player);
    return 0;
  }

  const auto codecs = player->enumerateVideoCodecs();
  QString decoder;
  if (options.decoder.has_value()) {
    decoder = QString::fromStdString(*options.decoder);
    // The loop goes through the whole list even after a match, because the error text needs all
    // the names: "a" and "b" become "a, b".
    bool known = false;
    std::string names;
    for (const auto& codec : codecs) {
      known = known || codec->name() == decoder;
      names += (names.empty() ? "" : ", ") + codec->name().toStdString();
    }
    if (!known) {
      Fail("decoder '" + *options.decoder +
           "' is not available here (available: " + (names.empty() ? "none" : names) + ")");
      return 2;
    }
  } else if (!codecs.empty()) {
    decoder = codecs.front()->name();
  } else {
    // Not fatal: decoder stays empty, setVideoCodecName is skipped below and the start line shows
    // an empty name.
    Fail("no video decoder opens on this machine: playing sound only");
  }

  std::string error;
  // Without a path the log is not opened, but it still collects and the timeline record is still
  // printed at the end.
  play::TimelineLog timeline;
  if (options.timeline_path.has_value() && !timeline.Open(*options.timeline_path, &error)) {
    Fail(error);
    return 1;
  }

  // Run keeps its own reference, because it asks the delegate for the outcome after the player has
  // been destroyed.
  auto delegate = std::make_shared<PlayDelegate>();
  player->setDelegate(delegate);
  if (options.playback) {
    TalvorPlayerPlaybackConfig config;
    config.setPlaybackId(QString::fromStdString(options.stream_id));
    player->setup(config);
  } else {
    TalvorPlayerLiveConfig config;
    config.setStreamId(QString::fromStdString(options.stream_id));
    player->setup(config);
  }
  player->setKey(QString::fromStdString(ApplicationKey(options)));
  if (!decoder.isEmpty()) {
    player->setVideoCodecName(decoder);
  }
  player->setBufferTime(options.buffer_ms);
  if (options.volume.has_value()) {
    player->setVolume(*options.volume);
  }
  if (options.mute) {
    player->mute();
  }
  // Buffer time and volume are read back after the options were applied, so the line shows the
  // values the player holds.
  PrintJson({{"event", "start"},
             {"time_ms", ElapsedMs()},
             {"host", QString::fromStdString(host)},
             {"port", port},
             {"stream_type", options.playback ? "playback" : "live"},
             {"id", QString::fromStdString(options.stream_id)},
             {"decoder", decoder},
             {"buffer_ms", static_cast<qint64>(player->bufferTime())},
             {"volume", player->volume()},
             {"muted", options.mute}});

  player->setWindowTitle(QString("talvor-play: %1").arg(QString::fromStdString(options.stream_id)));
  player->resize(960, 540);
  if (!options.headless) {
    player->show();
  }
  player->play();

  // The lambdas below capture these locals by reference and run inside app.exec(), so they must
  // stay in this scope.
  int exit_code = 0;
  std::string reason;
  const std::string service = host + ":" + std::to_string(port);
  auto finish = [&](const std::string& why) {
    // The first reason wins. A non-empty reason also marks the run as finished, so callers must
    // pass some text.
    if (!reason.empty()) {
      return;
    }
    reason = why;
    // Buffering is not enough: a run that never reached playing exits with 1, even if its duration
    // ran out or the user interrupted it.
    if (!delegate->played()) {
      const auto failure = delegate->lastFailure();
      Fail("nothing played: " + (failure
                                     ? FailureText(*failure, service)
                                     : "the service at " + service + " did not start the stream"));
      exit_code = 1;
    }
    app.quit();
  };
  // Without a duration, a stream that has not begun buffering in time ends
  // the run; with one, the run lasts as asked and reports what it saw.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    // A stream that is still buffering at this point passes, and then runs until a signal or the
    // closing of the window.
    if (!delegate->started()) {
      finish("no stream");
    }
  });
  if (options.duration_s <= 0) {
    watchdog.start(kStartTimeoutMs);
  }
  QTimer duration;
  duration.setSingleShot(true);
  duration.setTimerType(Qt::PreciseTimer);
  QObject::connect(&duration, &QTimer::timeout, [&] { finish("duration"); });
  if (options.duration_s > 0) {
    // 1.5 seconds become 1500 ms, counted from here and not from the first picture.
    duration.start(static_cast<int>(options.duration_s * 1000));
  }
  QTimer signal_poll;
  QObject::connect(&signal_poll, &QTimer::timeout, [&] {
    if (g_signal != 0) {
      finish("interrupted");
    }
  });
  signal_poll.start(100);
  // main turns off Qt's own quitting on the last window, so closing it goes through finish and
  // gets its reason and exit code.
  QObject::connect(&app, &QApplication::lastWindowClosed, [&] { finish("window closed"); });
  QTimer timeline_poll;
  QObject::connect(&timeline_poll, &QTimer::timeout, [&] { timeline.Collect(*player); });
  timeline_poll.start(250);

  app.exec();
  // Picks up what came after the last 250 ms tick. It needs the player, so it must stay ahead of
  // the reset.
  timeline.Collect(*player);
  player.reset();  // Ends every engine thread.
  QJsonObject summary = timeline.Summary();
  summary["event"] = "timeline";
  summary["time_ms"] = ElapsedMs();
  PrintJson(summary);
  QJsonObject end = {{"event", "end"},
                     {"time_ms", ElapsedMs()},
                     {"reason", QString::fromStdString(reason)},
                     {"exit_code", exit_code}};
  // A failure followed by successful playback is left out here; its own failure line was already
  // printed.
  if (const auto failure = delegate->lastFailure(); failure && !delegate->played()) {
    end["failure"] = FailureJson(*failure);
  }
  PrintJson(end);
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  // glibc gives each thread that allocates an arena of its own, and the
  // player has many (network, decoding, drawing, the GL driver's, sound):
  // pictures, packets and the shader compiler's work freed in one left
  // memory stranded in it. One arena keeps the peak about 11 MB lower; the
  // threads' own caches of small blocks keep it from costing measurable CPU.
  mallopt(M_ARENA_MAX, 1);
  // Parsing comes before QApplication removes Qt's own options from argv, so one such as -platform
  // is refused as unknown.
  std::string error;
  const auto options =
      play::ParsePlayOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!options.has_value()) {
    fprintf(stderr, "talvor-play: %s\n%s", error.c_str(), play::PlayUsage().c_str());
    return 2;
  }
  if (options->help) {
    fputs(play::PlayUsage().c_str(), stdout);
    return 0;
  }
  // The video window needs OpenGL on a display even when it is not shown.
  if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr &&
      getenv("QT_QPA_PLATFORM") == nullptr) {
    // Without this check QApplication would abort the process. QT_QPA_PLATFORM skips it, since a
    // platform such as offscreen needs no display.
    fprintf(stderr,
            "talvor-play: no display: run it under an X or Wayland session, or headless under "
            "xvfb-run -a\n");
    return 1;
  }
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  QApplication app(argc, argv);
  QApplication::setApplicationName("talvor-play");
  QApplication::setQuitOnLastWindowClosed(false);
  if (!TalvorPlayer::initSdk()) {
    Fail("cannot initialise the player (SRTP library or audio output)");
    return 1;
  }
  // The player lives inside Run, so none is left when the SDK is shut down.
  const int exit_code = Run(app, *options);
  TalvorPlayer::shutdownSdk();
  return exit_code;
}
