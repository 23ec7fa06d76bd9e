// A host embeds the player in a window under Xvfb and plays the development
// service's live stream: states, statistics, audio levels and the picture
// in its letterbox; pause and play; resizing; destroying while playing.

#include <dirent.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

#include "player_instance.h"
#include "pull_stream.h"
#include "qt_app.h"
#include "recording_delegate.h"
#include "server.h"
#include "service_config.h"
#include "support/demo_service.h"
#include "talvor/talvorplayer.h"
#include "test_waits.h"
#include "video/gl/video_surface_gl.h"
#include "video/gl/video_window.h"
#include "video/video_render.h"

namespace {

using std::chrono::seconds;

bool IsBlack(QRgb pixel) {
  return qRed(pixel) < 24 && qGreen(pixel) < 24 && qBlue(pixel) < 24;
}

// What the player's video window shows once the render has presented a
// further picture, read back from the X server; null when none came within
// about 3 s.
QImage NextPicture(TalvorPlayer* player) {
  const talvor::VideoTimeline& timeline =
      player->getInstance()->pull_stream->video_render()->timeline();
  const uint64_t seen = timeline.written();
  const bool presented = SpinUntil(
      [&] {
        talvor::VideoFrameTimes times;
        for (uint64_t i = seen; i < timeline.written(); ++i) {
          if (timeline.Read(i, &times) && times.present_ns != 0) {
            return true;
          }
        }
        return false;
      },
      3000);
  QWindow* window = nullptr;
  for (QWindow* candidate : QGuiApplication::allWindows()) {
    window = qobject_cast<VideoWindow*>(candidate) != nullptr ? candidate : window;
  }
  if (!presented || window == nullptr) {
    return QImage();
  }
  return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
}

// From the states seen so far: did they begin with buffering, then playing?
bool BufferedThenPlayed(const std::vector<int64_t>& states, size_t from = 0) {
  return states.size() >= from + 2 && states[from] == 2 && states[from + 1] == 1;
}

class LivePlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    std::string error;
    ASSERT_TRUE(service_.Start(&error)) << error;
    ASSERT_TRUE(TalvorPlayer::initSdk());
    TalvorPlayer::setServicePort(service_.port());
    window_ = std::make_unique<QWidget>();
    window_->resize(640, 480);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    player_ = TalvorPlayer::create(window_.get());
    ASSERT_NE(player_, nullptr);
    layout->addWidget(player_);
    delegate_ = std::make_shared<RecordingDelegate>();
    player_->setDelegate(delegate_);
    TalvorPlayerLiveConfig config;
    config.setStreamId(QStringLiteral("demo"));
    player_->setup(config);
    player_->setKey(QString::fromLatin1(service::kDevelopmentApplicationKey));
    player_->setVideoCodecName(player_->enumerateVideoCodecs().front()->name());
    player_->setBufferTime(200);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  void TearDown() override {
    window_.reset();
    service_.Stop();
    TalvorPlayer::shutdownSdk();
  }

  service::Server service_{test_support::DemoServiceConfig()};
  std::unique_ptr<QWidget> window_;
  TalvorPlayer* player_ = nullptr;  // Child of window_.
  std::shared_ptr<RecordingDelegate> delegate_;
};

TEST_F(LivePlaybackTest, PlaysPausesAndPlaysAgain) {
  player_->play();
  ASSERT_TRUE(
      delegate_->WaitFor([](const auto& d) { return BufferedThenPlayed(d.states()); }, seconds(15)))
      << "states seen: " << delegate_->states().size();

  // Statistics once a second, the audio stream object first.
  ASSERT_TRUE(delegate_->WaitFor(
      [](const auto& d) {
        int with_bytes = 0;
        for (const auto& s : d.stats()) {
          with_bytes += s.streams->size() == 2 && s.byte_per_second > 0 ? 1 : 0;
        }
        return with_bytes >= 2;
      },
      seconds(10)));
  const auto stats = delegate_->last_stats();
  const auto streams = stats->streams();
  ASSERT_EQ(streams->size(), 2u);
  EXPECT_EQ((*streams)[0]->type(), 0);
  EXPECT_EQ(stats->getAudioStream()->codec(), QStringLiteral("Opus"));
  EXPECT_EQ((*streams)[1]->type(), 1);
  EXPECT_EQ(stats->getVideoStream()->codec(), QStringLiteral("H.264"));
  EXPECT_EQ(stats->getVideoStream()->width(), 1280u);
  EXPECT_EQ(stats->getVideoStream()->height(), 720u);
  EXPECT_GT(stats->getVideoStream()->framePerSecond(), 0u);
  EXPECT_TRUE(delegate_->WaitFor([](const auto& d) { return d.levels() > 10; }, seconds(5)));

  // 16:9 in a 4:3 client: black bands above and below, the pattern between.
  const QImage picture = NextPicture(player_);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), player_->clientSize());
  const int band = (picture.height() - picture.width() * 9 / 16) / 2;
  ASSERT_GT(band, 20);
  int coloured = 0;
  for (int x = 0; x < picture.width(); x += 8) {
    EXPECT_TRUE(IsBlack(picture.pixel(x, band / 2))) << x;
    EXPECT_TRUE(IsBlack(picture.pixel(x, picture.height() - band / 2))) << x;
    coloured += IsBlack(picture.pixel(x, picture.height() / 2)) ? 0 : 1;
  }
  EXPECT_GT(coloured, picture.width() / 8 / 2);  // Mostly colour bars across the middle.

  // Pause stops the stream; play starts it again.
  player_->pause();
  ASSERT_TRUE(delegate_->WaitFor([](const auto& d) { return d.states().back() == 0; }, seconds(5)));
  const size_t resumed_from = delegate_->states().size();
  player_->play();
  EXPECT_TRUE(delegate_->WaitFor(
      [&](const auto& d) { return BufferedThenPlayed(d.states(), resumed_from); }, seconds(15)));
}

// The host reads the per-frame timeline: every presented picture went
// through each stage in order on one clock, none was due later than the
// buffer time after it arrived, and the sound was handed to the device after
// it arrived.
TEST_F(LivePlaybackTest, TimelineShowsEveryStageOfEachFrame) {
  uint64_t video_cursor = 0;
  uint64_t audio_cursor = 0;
  std::vector<TalvorPlayerVideoFrameTimes> video;
  std::vector<TalvorPlayerAudioFrameTimes> audio;
  EXPECT_EQ(player_->readVideoTimeline(&video_cursor, &video), 0u);
  EXPECT_TRUE(video.empty());
  player_->play();
  ASSERT_TRUE(delegate_->WaitFor(
      [&](const auto&) {
        player_->readVideoTimeline(&video_cursor, &video);
        player_->readAudioTimeline(&audio_cursor, &audio);
        return video.size() >= 40 && audio.size() >= 40;
      },
      seconds(20)));
  player_->pause();
  int presented = 0;
  for (const TalvorPlayerVideoFrameTimes& t : video) {
    if (!t.presented) {
      continue;
    }
    ++presented;
    EXPECT_TRUE(t.decoded && t.picture);
    EXPECT_GT(t.arrivalNs, 0);
    EXPECT_LE(t.arrivalNs, t.takenNs);
    EXPECT_LE(t.takenNs, t.decodeStartNs);
    EXPECT_LE(t.decodeStartNs, t.decodeEndNs);
    EXPECT_LE(t.decodeEndNs, t.presentNs);
    EXPECT_LE(t.dueNs - t.arrivalNs, 200'001'000);  // The buffer time is a float.
  }
  EXPECT_GT(presented, 30);
  int played = 0;
  for (const TalvorPlayerAudioFrameTimes& t : audio) {
    if (t.played) {
      ++played;
      EXPECT_LE(t.arrivalNs, t.handedNs);
      EXPECT_LE(t.dueNs - t.arrivalNs, 200'001'000);  // The buffer time is a float.
    }
  }
  EXPECT_GT(played, 30);
}

TEST_F(LivePlaybackTest, ResizingChangesTheClientSize) {
  player_->play();
  ASSERT_TRUE(delegate_->WaitFor([](const auto& d) { return BufferedThenPlayed(d.states()); },
                                 seconds(15)));
  // The display rectangle needs the picture's size: wait for a picture.
  ASSERT_TRUE(delegate_->WaitFor(
      [](const auto& d) {
        const auto stats = d.last_stats();
        const auto video = stats != nullptr ? stats->getVideoStream() : nullptr;
        return video != nullptr && video->width() > 0;
      },
      seconds(10)));
  const qreal scale = player_->devicePixelRatioF();
  EXPECT_EQ(player_->clientSize(), QSize(640 * scale, 480 * scale));
  window_->resize(800, 450);
  ASSERT_TRUE(
      SpinUntil([&] { return player_->clientSize() == QSize(800 * scale, 450 * scale); }, 3000));
  // The surface's display rectangle follows at once; the drawing takes it up
  // at its next re-initialisation.
  VideoSurfaceGL* surface = player_->getInstance()->surface;
  EXPECT_EQ(surface->client_width(), static_cast<int>(800 * scale));
  EXPECT_EQ(surface->display_width(), static_cast<int>(800 * scale));
  EXPECT_EQ(surface->display_y(), 0);
}

TEST_F(LivePlaybackTest, DestroyingThePlayingViewEndsEveryThread) {
  const int before = ThreadCount();
  player_->play();
  ASSERT_TRUE(delegate_->WaitFor([](const auto& d) { return BufferedThenPlayed(d.states()); },
                                 seconds(15)));
  EXPECT_GT(ThreadCount(), before);
  delete player_;
  player_ = nullptr;
  // The engine's threads are joined by the destructor; others of the
  // process (Qt's, the drivers') may take a moment to go.
  EXPECT_TRUE(SpinUntil([&] { return ThreadCount() <= before; }, 5000))
      << ThreadCount() << " threads, " << before << " before";
  window_.reset();
}

}  // namespace
