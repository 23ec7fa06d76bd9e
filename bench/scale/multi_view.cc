// talvor-multi-view: N players in one process, each in its own small window,
// all playing the same live stream, decoding and presenting. After a settling
// time it prints one JSON line per view with its decoded frame rate and
// dropped frames over the measured seconds, for the bench's scale row.
//
//   talvor-multi-view --port P --views N [--seconds S] [--settle S] [--decoder NAME]

#include <QApplication>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <talvor/talvorplayer.h>

namespace {

// The players run side by side on one Qt event loop, each reporting to its own CountingDelegate.
// Two timers set the course: the first tells each delegate to start measuring after the settling
// time, the second leaves the loop once the measured seconds are over. Only then are the results
// printed, the players destroyed and the SDK shut down, in that order. The exit code is 2 for bad
// options and 1 when the SDK or a view could not be set up.
constexpr char kKey[] = "GkajHXhA7VVmz6LwmXBSzw8WHqc5BWyEfXtd5bMoZMVc";  // The service's.

// Sums what the statistics report while measuring.
class CountingDelegate : public TalvorPlayerDelegate {
 public:
  void playerDidChangeState(TalvorPlayer*, int64_t) override {}
  void playerDidStats(TalvorPlayer*, const std::shared_ptr<TalvorPlayerStats>& stats) override {
    auto video = stats->getVideoStream();
    if (video == nullptr) {
      return;
    }
    // Stored before the measuring check, so that StartMeasuring finds the latest count to
    // subtract. The count is treated as a running total and is therefore replaced, not summed.
    dropped_ = video->dropFrames();
    if (measuring_) {
      frames_ += video->framePerSecond();
      ++periods_;
    }
  }
  void playerDidAudioWaveformData(TalvorPlayer*, int16_t) override {}

  void StartMeasuring() {
    // Drops from the settling time are taken off later: 7 here and 12 at the end give 5.
    dropped_at_start_ = dropped_.load();
    measuring_ = true;
  }
  // The mean of the reported rates, not frames over elapsed time: reports of 30, 29 and 31 give 90
  // / 3 = 30. With no report it is 0, which avoids a division by zero.
  double fps() const { return periods_ > 0 ? static_cast<double>(frames_) / periods_ : 0; }
  int64_t dropped() const { return dropped_ - dropped_at_start_; }

 private:
  std::atomic<bool> measuring_{false};
  std::atomic<int64_t> frames_{0};
  std::atomic<int64_t> periods_{0};
  std::atomic<int64_t> dropped_{0};
  // Needs no atomic: it is written in a timer callback and read after exec(), both on main's
  // thread.
  int64_t dropped_at_start_ = 0;
};

struct Options {
  // Zero fails the range check in Parse, which makes --port compulsory.
  int port = 0;
  int views = 1;
  double seconds = 10;
  double settle = 4;
  std::string decoder;
};

bool Parse(int argc, char** argv, Options* options) {
  // Reads name and value in pairs; a repeated option keeps its last value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--port") {
      options->port = std::atoi(value);
    } else if (name == "--views") {
      options->views = std::atoi(value);
    } else if (name == "--seconds") {
      options->seconds = std::atof(value);
    } else if (name == "--settle") {
      options->settle = std::atof(value);
    } else if (name == "--decoder") {
      options->decoder = value;
    } else {
      return false;
    }
  }
  // A name without a value is never reached by the loop, but it makes argc even: "--port 8080
  // --views" gives 4 and is refused. Text that is no number reads as 0, which the port, views and
  // seconds checks refuse.
  return argc % 2 == 1 && options->port > 0 && options->port < 65536 && options->views > 0 &&
         options->views <= 64 && options->seconds > 0 && options->settle >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: talvor-multi-view --port P --views N [--seconds S] [--settle S] "
                 "[--decoder NAME]\n");
    return 2;
  }
  QApplication app(argc, argv);
  // Closing the view windows must not end the measurement early; the second timer does that.
  QApplication::setQuitOnLastWindowClosed(false);
  if (!TalvorPlayer::initSdk()) {
    std::fprintf(stderr, "talvor-multi-view: cannot initialise the player\n");
    return 1;
  }
  TalvorPlayer::setServiceHost("127.0.0.1");
  TalvorPlayer::setServicePort(static_cast<uint16_t>(options.port));
  std::vector<std::unique_ptr<TalvorPlayer>> players;
  // Held here as well, so that main can start and read the counters itself.
  std::vector<std::shared_ptr<CountingDelegate>> delegates;
  constexpr int kColumns = 4;
  constexpr int kWidth = 320;
  constexpr int kHeight = 180;
  for (int i = 0; i < options.views; ++i) {
    std::unique_ptr<TalvorPlayer> player(TalvorPlayer::create());
    if (player == nullptr) {
      std::fprintf(stderr, "talvor-multi-view: cannot create view %d\n", i);
      // The views made so far still run and are reported; the count at the end turns this into
      // exit code 1.
      break;
    }
    auto delegate = std::make_shared<CountingDelegate>();
    player->setDelegate(delegate);
    TalvorPlayerLiveConfig config;
    config.setStreamId(QStringLiteral("demo"));
    player->setup(config);
    player->setKey(QString::fromLatin1(kKey));
    if (!options.decoder.empty()) {
      player->setVideoCodecName(QString::fromStdString(options.decoder));
    }
    player->setBufferTime(0);
    player->mute();
    // Fills rows of four: view 5 is in column 1, row 1, at (320, 180).
    player->setGeometry((i % kColumns) * kWidth, (i / kColumns) * kHeight, kWidth, kHeight);
    player->show();
    player->play();
    players.push_back(std::move(player));
    delegates.push_back(std::move(delegate));
  }
  // Both delays count from here, not from the first picture: by default 4000 ms and 14000 ms. The
  // lambdas may capture locals by reference because main stays inside exec() while they run.
  QTimer::singleShot(static_cast<int>(options.settle * 1000), [&] {
    for (auto& delegate : delegates) {
      delegate->StartMeasuring();
    }
  });
  QTimer::singleShot(static_cast<int>((options.settle + options.seconds) * 1000),
                     [&] { app.quit(); });
  app.exec();
  for (size_t i = 0; i < delegates.size(); ++i) {
    std::printf("{\"view\":%zu,\"fps\":%.2f,\"dropped_frames\":%lld}\n", i, delegates[i]->fps(),
                static_cast<long long>(delegates[i]->dropped()));
  }
  // The players go while the SDK is still up and their delegates are still held.
  players.clear();
  TalvorPlayer::shutdownSdk();
  return delegates.size() == static_cast<size_t>(options.views) ? 0 : 1;
}
