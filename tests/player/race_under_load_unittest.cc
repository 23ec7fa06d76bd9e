// The framework under load, for ThreadSanitizer: a view in a window under
// Xvfb plays the development service's live stream while the host pauses and
// plays it 100 times and creates and destroys 20 more views that play too,
// every delegate message arriving on the engine's threads. The suite's TSan
// build (./talvor test --tsan) runs it; any report fails it.

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

#include "qt_app.h"
#include "recording_delegate.h"
#include "server.h"
#include "service_config.h"
#include "support/demo_service.h"
#include "talvor/talvorplayer.h"
#include "test_waits.h"

namespace {

using std::chrono::seconds;

constexpr int kPlayPauseCycles = 100;
constexpr int kViewCycles = 20;

service::ServiceConfig SmallDemoStream() {
  service::ServiceConfig config = test_support::DemoServiceConfig();
  config.media.width = 320;
  config.media.height = 240;
  config.media.video_bitrate_kbps = 300;
  return config;
}

// A view in `window` set up for the demo stream, reporting to `delegate`.
TalvorPlayer* NewPlayer(QWidget* window, const std::shared_ptr<RecordingDelegate>& delegate) {
  TalvorPlayer* player = TalvorPlayer::create(window);
  if (player == nullptr) {
    return nullptr;
  }
  window->layout()->addWidget(player);
  player->setDelegate(delegate);
  TalvorPlayerLiveConfig config;
  config.setStreamId(QStringLiteral("demo"));
  player->setup(config);
  player->setKey(QString::fromLatin1(service::kDevelopmentApplicationKey));
  player->setVideoCodecName(player->enumerateVideoCodecs().front()->name());
  player->setBufferTime(100);
  return player;
}

size_t CountOf(const std::vector<int64_t>& states, int64_t state) {
  return static_cast<size_t>(std::count(states.begin(), states.end(), state));
}

TEST(RaceUnderLoadTest, PlayPauseAndViewCyclesWhileStreaming) {
  EnsureApplication();
  service::Server service(SmallDemoStream());
  std::string error;
  ASSERT_TRUE(service.Start(&error)) << error;
  ASSERT_TRUE(TalvorPlayer::initSdk());
  TalvorPlayer::setServicePort(service.port());
  auto window = std::make_unique<QWidget>();
  window->resize(320, 240);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  auto delegate = std::make_shared<RecordingDelegate>();
  TalvorPlayer* player = NewPlayer(window.get(), delegate);
  ASSERT_NE(player, nullptr);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  const auto playing = [](const RecordingDelegate& d) { return CountOf(d.states(), 1) > 0; };
  player->play();
  ASSERT_TRUE(delegate->WaitFor(playing, seconds(60)));

  // Pause and play again at once, while the engine is anywhere in its
  // connection; every tenth time only once it plays again, so that
  // handshakes, renders and statistics all run between the calls.
  for (int cycle = 0; cycle < kPlayPauseCycles; ++cycle) {
    player->pause();
    QCoreApplication::processEvents();
    const size_t played = CountOf(delegate->states(), 1);
    player->play();
    if (cycle % 10 == 9) {
      ASSERT_TRUE(delegate->WaitFor(
          [&](const RecordingDelegate& d) { return CountOf(d.states(), 1) > played; }, seconds(60)))
          << "cycle " << cycle;
    }
    QCoreApplication::processEvents();
  }

  // More views beside the playing one, each created, played until the
  // engine reports, and destroyed while its stream runs.
  for (int cycle = 0; cycle < kViewCycles; ++cycle) {
    auto other_delegate = std::make_shared<RecordingDelegate>();
    TalvorPlayer* other = NewPlayer(window.get(), other_delegate);
    ASSERT_NE(other, nullptr);
    other->play();
    ASSERT_TRUE(other_delegate->WaitFor(
        [&](const RecordingDelegate& d) { return !d.states().empty(); }, seconds(30)))
        << "view " << cycle;
    if (cycle % 5 == 4) {
      ASSERT_TRUE(other_delegate->WaitFor(playing, seconds(60))) << "view " << cycle;
    }
    QCoreApplication::processEvents();
    delete other;
  }

  // The first view still plays.
  const size_t levels = static_cast<size_t>(delegate->levels());
  EXPECT_TRUE(delegate->WaitFor(
      [&](const RecordingDelegate& d) { return static_cast<size_t>(d.levels()) > levels + 10; },
      seconds(30)));
  delete player;
  window.reset();
  service.Stop();
  TalvorPlayer::shutdownSdk();
}

}  // namespace
