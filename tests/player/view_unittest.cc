// The player view on a real window under Xvfb: its setters' refusals, play
// and pause, the client size, mouse events on the video, and the engine's
// threads across the view's and its window's life.

#include <dirent.h>
#include <gtest/gtest.h>

#include <QBackingStore>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <cstring>
#include <memory>

#include "audio/audio_render.h"
#include "player_instance.h"
#include "pull_stream.h"
#include "qt_app.h"
#include "talvor/talvorplayer.h"
#include "test_waits.h"

namespace {

// Drives real TalvorPlayer widgets and compares two sides of each setting: what the view's getters
// return, and what its setters left in the PlayerInstance record behind it. The fixture makes a
// fresh view for each test and aims it at a port without a service, so play() starts the engine
// but no stream arrives. This helper finds the view's native OpenGL child window, which the mouse
// and native window tests act on directly. The lifecycle tests leave the fixture aside, because
// they decide themselves which window owns the view and when it goes.
QWindow* VideoWindowOf(TalvorPlayer* player) {
  for (QWindow* window : QGuiApplication::allWindows()) {
    if (window->surfaceType() == QSurface::OpenGLSurface && window->parent() != nullptr &&
        window->parent() == player->window()->windowHandle()) {
      return window;
    }
  }
  return nullptr;
}

class PlayerViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    // Nothing listens there: the engine tries and retries without a service.
    TalvorPlayer::setServicePort(1);
    // Created without a parent, so player_ is the sole owner and the view is a top-level window
    // when shown.
    player_.reset(TalvorPlayer::create());
    ASSERT_NE(player_, nullptr);
    record_ = player_->getInstance();
  }

  std::unique_ptr<TalvorPlayer> player_;
  // Fetched once in SetUp and not refreshed. After destroy(), getInstance() returns null, so a
  // test that calls it has to ask the view again instead of using this pointer.
  PlayerInstance* record_ = nullptr;
};

// Values over the limit are lowered to it, not refused: 2001 is stored as 2000. UINT64_MAX catches
// a narrowing before the comparison, since as a signed number it would be -1 and slip under the
// cap.
TEST_F(PlayerViewTest, BufferTimeIsCappedAt2000) {
  const struct {
    uint64_t in;
    uint64_t stored;
  } kCases[] = {{0, 0}, {500, 500}, {2000, 2000}, {2001, 2000}, {5000, 2000}, {UINT64_MAX, 2000}};
  for (const auto& c : kCases) {
    player_->setBufferTime(c.in);
    EXPECT_EQ(player_->bufferTime(), c.stored) << c.in;
  }
}

// Length decides between three outcomes: 255 characters are stored, 256 clear the key, and 300 are
// ignored. An ignored key leaves key() at its old value, yet the record's copy is expected to be
// empty.
TEST_F(PlayerViewTest, KeyRefusals) {
  const QString k255(255, QChar('k'));
  const struct {
    const char* what;
    std::optional<QString> key;
    std::optional<QString> property;  // after starting from "previous"
    // nullptr stands for the 255-character key, which the loop below fills in.
    const char* stored;
  } kCases[] = {
      {"a key is stored", QStringLiteral("appkey"), QStringLiteral("appkey"), "appkey"},
      {"255 characters fit", k255, k255, nullptr},
      {"256 characters do not fit", QString(256, QChar('k')), std::nullopt, ""},
      {"300 characters are ignored", QString(300, QChar('k')), QStringLiteral("previous"), ""},
      {"nullopt is ignored", std::nullopt, QStringLiteral("previous"), ""},
      {"empty clears", QString(), std::nullopt, ""},
      {"no Latin-1 form clears", QString::fromUtf8("\xe4\xb8\xad"), std::nullopt, ""},
      {"Latin-1 is stored as its byte", QString::fromUtf8("k\xc3\xa9"),
       QString::fromUtf8("k\xc3\xa9"), "k\xe9"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // A known key to start from tells an ignored call, which leaves "previous" in the property,
    // from one that clears it to nullopt.
    player_->setKey(QStringLiteral("previous"));
    player_->setKey(c.key);
    EXPECT_EQ(player_->key(), c.property);
    const std::string expected = c.stored != nullptr ? c.stored : k255.toStdString();
    EXPECT_EQ(std::string(record_->application_key), expected);
  }
}

TEST_F(PlayerViewTest, SetupChoosesTheIdentifierAndVariant) {
  TalvorPlayerLiveConfig live;
  live.setStreamId(QStringLiteral("abc123"));
  player_->setup(live);
  EXPECT_EQ(record_->config_type, PlayerInstance::kConfigLive);
  EXPECT_STREQ(record_->stream_id, "abc123");

  TalvorPlayerPlaybackConfig playback;  // No ID: the playback variant all the same.
  player_->setup(playback);
  EXPECT_EQ(record_->config_type, PlayerInstance::kConfigPlayback);
  EXPECT_STREQ(record_->stream_id, "");
  EXPECT_STREQ(record_->playback_id, "");
  playback.setPlaybackId(QStringLiteral("rec1"));
  player_->setup(playback);
  EXPECT_STREQ(record_->playback_id, "rec1");

  // Follows a setup that stored "rec1", so it shows that a new setup also clears the other
  // variant's ID.
  TalvorPlayerLiveConfig empty_live;
  player_->setup(empty_live);
  EXPECT_EQ(record_->config_type, PlayerInstance::kConfigLive);
  EXPECT_STREQ(record_->stream_id, "");
  EXPECT_STREQ(record_->playback_id, "");

  // Only the exact classes are understood.
  struct DerivedLive : TalvorPlayerLiveConfig {};
  // A dynamic_cast to the live configuration would accept this type, so the test fails if the
  // exact type check is loosened to one.
  DerivedLive derived;
  derived.setStreamId(QStringLiteral("xyz"));
  // Gives the record a known variant and the ID "rec1" first. The derived configuration then
  // leaves the variant as it was but empties both IDs, and its own "xyz" is not stored.
  player_->setup(playback);
  player_->setup(derived);
  EXPECT_EQ(record_->config_type, PlayerInstance::kConfigPlayback);
  EXPECT_STREQ(record_->stream_id, "");
  EXPECT_STREQ(record_->playback_id, "");
}

// The property and the record part ways here: videoCodecName() returns whatever name was asked
// for, while the record takes only a name from the catalogue. "VT_H264" therefore reads back as
// given, with an empty name in the record.
TEST_F(PlayerViewTest, DecoderNameMustBeInTheCatalogue) {
  const auto codecs = player_->enumerateVideoCodecs();
  for (const auto& codec : codecs) {
    player_->setVideoCodecName(codec->name());
    EXPECT_EQ(QString::fromLatin1(record_->video_codec_name), codec->name());
  }
  const struct {
    const char* what;
    std::optional<QString> name;
    std::optional<QString> property;
  } kCases[] = {
      {"another platform's decoder", QStringLiteral("VT_H264"), QStringLiteral("VT_H264")},
      {"unknown", QStringLiteral("NOPE"), QStringLiteral("NOPE")},
      {"empty", QString(), std::nullopt},
      {"no Latin-1 form", QString::fromUtf8("\xe4\xb8\xad"), std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    player_->setVideoCodecName(c.name);
    EXPECT_EQ(player_->videoCodecName(), c.property);
    if (c.property.has_value()) {
      EXPECT_STREQ(record_->video_codec_name, "");
    }
  }
  // Not a catalogue name, but the property keeps it all the same, so it serves as a marker for the
  // two ignored calls that follow. Ignoring nullopt differs from an empty string, which clears the
  // property.
  player_->setVideoCodecName(QStringLiteral("kept"));
  player_->setVideoCodecName(QString(257, QChar('n')));  // Ignored.
  player_->setVideoCodecName(std::nullopt);              // Ignored.
  EXPECT_EQ(player_->videoCodecName(), QStringLiteral("kept"));

  player_->play();
  // The name cannot be changed between play() and pause(), so the property still reads "kept";
  // after the pause the setter works again.
  player_->setVideoCodecName(QStringLiteral("while-playing"));
  EXPECT_EQ(player_->videoCodecName(), QStringLiteral("kept"));
  player_->pause();
  player_->setVideoCodecName(QStringLiteral("after"));
  EXPECT_EQ(player_->videoCodecName(), QStringLiteral("after"));
}

TEST_F(PlayerViewTest, PlayPauseAndStoredProperties) {
  EXPECT_FALSE(player_->playing());
  player_->setBufferTime(300);
  player_->play();
  EXPECT_TRUE(player_->playing());
  // Running means that the engine has been started, not that pictures arrive: it holds here
  // although no service answers.
  EXPECT_TRUE(record_->pull_stream->running());
  player_->play();  // A second play changes nothing.
  EXPECT_TRUE(player_->playing());
  player_->pause();
  EXPECT_FALSE(player_->playing());
  EXPECT_FALSE(record_->pull_stream->running());
  player_->play();
  EXPECT_TRUE(record_->pull_stream->running());
  player_->pause();

  // Nothing is checked after this call; the test needs it only to return.
  player_->seek(1000);
  player_->setVideoCodecGpu(3);
  EXPECT_EQ(player_->videoCodecGpu(), 3);
  player_->setBackgroundColor(0x336699);
  EXPECT_EQ(player_->backgroundColor(), 0x336699);
  // No volume has been set in this test, so 50 is the default.
  EXPECT_EQ(player_->volume(), 50);

  player_->setViewports(1, 2, 3, 4);
  // Takes the width and the height together. The getters below return these numbers, as no picture
  // has been decoded that could supply a size.
  player_->setVideoWidth(640, 360);
  player_->setRotate(90);
  player_->setMirrored(true);
  EXPECT_EQ(player_->getVideoWidth(), 640);
  EXPECT_EQ(player_->getVideoHeight(), 360);
  EXPECT_EQ(record_->viewport_height, 4);
  EXPECT_EQ(record_->rotate, 90);
  EXPECT_TRUE(record_->mirrored);
}

TEST_F(PlayerViewTest, VolumeIsCappedAndReadBackFromTheRender) {
  const struct {
    uint16_t in;
    uint16_t applied;
  } kCases[] = {{30, 30}, {0, 0}, {100, 100}, {150, 100}, {UINT16_MAX, 100}};
  for (const auto& c : kCases) {
    player_->setVolume(c.in);
    // Checked at the audio render and again through the view, so a cap applied on one side only
    // would show.
    EXPECT_EQ(record_->pull_stream->audio_render()->volume(), c.applied) << c.in;
    EXPECT_EQ(player_->volume(), c.applied) << c.in;
  }
  player_->mute();
  player_->unmute();
  // Unmuting brings back the volume from before the mute. The 100 comes from the last row of the
  // table, so reordering the rows changes what to expect here.
  EXPECT_EQ(player_->volume(), 100);
}

TEST_F(PlayerViewTest, CatalogueListsWhatOpensHere) {
  const auto codecs = player_->enumerateVideoCodecs();
  ASSERT_FALSE(codecs.empty());  // libavcodec's H.264 decoder is always there.
  EXPECT_EQ(codecs.front()->name(), QStringLiteral("FFMPEG_H264"));
  EXPECT_EQ(codecs.front()->format(), QStringLiteral("AVC"));
  for (const auto& codec : codecs) {
    // Each listed decoder must offer at least one GPU entry, and each entry must have a name.
    EXPECT_FALSE(codec->gpus().empty()) << codec->name().toStdString();
    for (const auto& gpu : codec->gpus()) {
      EXPECT_FALSE(gpu->name().isEmpty());
    }
  }
}

// After destroy() the widget lives on without its record. Setters then have no effect and getters
// fall back to fixed answers, such as no key, colour 0 and an empty decoder list.
TEST_F(PlayerViewTest, WithoutARecordNothingHappens) {
  player_->destroy();
  EXPECT_EQ(player_->getInstance(), nullptr);
  player_->setKey(QStringLiteral("k"));
  EXPECT_EQ(player_->key(), std::nullopt);
  player_->setBackgroundColor(5);
  EXPECT_EQ(player_->backgroundColor(), 0);
  player_->play();
  EXPECT_FALSE(player_->playing());
  player_->pause();
  player_->mute();
  player_->setVolume(10);
  // The same 50 that a fresh view reports, not the 10 just passed in.
  EXPECT_EQ(player_->volume(), 50);
  EXPECT_TRUE(player_->enumerateVideoCodecs().empty());
  EXPECT_EQ(player_->getVideoWidth(), 0);
  player_->destroy();  // Twice is fine.
}

TEST_F(PlayerViewTest, ClientSizeFollowsTheView) {
  player_->resize(640, 360);
  player_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(player_.get()));
  // clientSize() counts device pixels while resize() takes Qt's logical ones. At a ratio of 1.5,
  // 640x360 becomes 960x540.
  const qreal scale = player_->devicePixelRatioF();
  EXPECT_EQ(player_->clientSize(),
            QSize(static_cast<int>(640 * scale), static_cast<int>(360 * scale)));
  player_->resize(1280, 720);
  // The new size reaches the video window through events, so the test keeps them flowing until the
  // width has changed.
  EXPECT_TRUE(SpinUntil(
      [&] { return player_->clientSize().width() == static_cast<int>(1280 * scale); }, 2000));
  EXPECT_EQ(player_->clientSize().height(), static_cast<int>(720 * scale));
}

// Shown as a window of its own, the view is covered whole by its video
// window: Qt keeps no image of the window for it (under X, a window-sized
// image shared with the X server that nothing would be drawn into).
TEST_F(PlayerViewTest, AsItsOwnWindowItKeepsNoBackingImage) {
  player_->resize(640, 360);
  player_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(player_.get()));
  player_->update();
  // Gives the requested repaint time to run, so that an image Qt makes only when painting would
  // exist by the time of the check.
  QTest::qWait(100);
  ASSERT_NE(player_->backingStore(), nullptr);
  EXPECT_TRUE(player_->backingStore()->size().isEmpty()) << player_->backingStore()->size().width();
}

// Clicks on the OpenGL window reach the view's parents, as on a plain widget.
TEST_F(PlayerViewTest, MouseEventsOnTheVideoReachTheParents) {
  // Stands in for a host widget that handles the mouse itself, and records what gets through to
  // it.
  class ClickCounter : public QWidget {
   public:
    int presses = 0;
    int releases = 0;
    int wheels = 0;
    QPoint last;

   protected:
    void mousePressEvent(QMouseEvent* event) override {
      ++presses;
      last = event->position().toPoint();
    }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void wheelEvent(QWheelEvent*) override { ++wheels; }
  };
  ClickCounter parent;
  parent.resize(400, 300);
  // Ownership passes to the parent, which deletes its children. The parent goes at the end of the
  // test body, before the fixture, so a view still held by player_ would be deleted twice.
  player_.release()->setParent(&parent);
  auto* player = parent.findChild<TalvorPlayer*>();
  ASSERT_NE(player, nullptr);
  // The offset makes the coordinates tell: a click at (10, 20) on the video is (50 + 10, 40 + 20)
  // = (60, 60) in the parent, while an unmapped one would stay at (10, 20).
  player->setGeometry(50, 40, 200, 100);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  QWindow* video = VideoWindowOf(player);
  ASSERT_NE(video, nullptr);
  QTest::mouseClick(video, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
  // Waits for the release, the last event of a click, so the press can be checked right after it.
  EXPECT_TRUE(SpinUntil([&] { return parent.releases == 1; }, 2000));
  EXPECT_EQ(parent.presses, 1);
  EXPECT_EQ(parent.last, QPoint(60, 60));  // In the parent's coordinates.
  QWheelEvent wheel(QPointF(10, 20), video->mapToGlobal(QPointF(10, 20)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // sendEvent delivers before it returns, so the wheel count needs no wait.
  QCoreApplication::sendEvent(video, &wheel);
  EXPECT_EQ(parent.wheels, 1);
}

TEST(PlayerLifecycleTest, DestroyingAPlayingViewEndsEveryThread) {
  EnsureApplication();
  TalvorPlayer::setServicePort(1);
  {
    // Qt's and the OpenGL driver's own threads start with the first window
    // and context, and stay for the process.
    QWidget warm_up;
    // Declared after warm_up and so destroyed before it. The view then takes itself off its
    // parent's list of children, and the parent does not delete it again.
    std::unique_ptr<TalvorPlayer> first(TalvorPlayer::create(&warm_up));
    warm_up.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&warm_up));
  }
  // Counted after the warm-up, so the threads that stay for the process are part of the baseline
  // and only the second view's own threads can exceed it.
  const int before = ThreadCount();
  {
    QWidget window;
    window.resize(320, 240);
    TalvorPlayer* player = TalvorPlayer::create(&window);
    ASSERT_NE(player, nullptr);
    player->resize(320, 240);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Checked before play(): showing the view is already enough to start threads.
    EXPECT_GT(ThreadCount(), before);
    player->play();
    QTest::qWait(100);
    window.close();  // The window closing first is fine too.
  }
  // Polls because a thread can remain listed for a moment after it ends. The count may also fall
  // below the baseline if a warm-up thread has ended since.
  EXPECT_TRUE(SpinUntil([&] { return ThreadCount() <= before; }, 3000))
      << ThreadCount() << " threads, " << before << " before";
}

// The view's native window can go while the view lives (here the whole
// native window tree is torn down and made again): the engine stops before
// the surface goes and is rebuilt, still playing, when it comes back.
TEST(PlayerLifecycleTest, ANewNativeWindowRebuildsTheEngine) {
  EnsureApplication();
  TalvorPlayer::setServicePort(1);
  QWidget window;
  window.resize(320, 240);
  TalvorPlayer* player = TalvorPlayer::create(&window);
  ASSERT_NE(player, nullptr);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  player->play();
  QTest::qWait(50);
  QWindow* video = VideoWindowOf(player);
  ASSERT_NE(video, nullptr);
  video->destroy();
  // The record outlives the native window and only its pull_stream goes. The stream is therefore
  // looked up through the record each time, as a saved pointer would not survive the rebuild.
  EXPECT_EQ(player->getInstance()->pull_stream, nullptr);
  EXPECT_FALSE(player->playing());
  video->create();
  // Stops the test on a null stream, which running() below would dereference.
  ASSERT_NE(player->getInstance()->pull_stream, nullptr);
  EXPECT_TRUE(player->playing());
  EXPECT_TRUE(player->getInstance()->pull_stream->running());
  // Moving to another window keeps it playing too.
  QWidget second;
  second.resize(320, 240);
  player->setParent(&second);
  // Qt hides a widget when setParent gives it a new parent, so it has to be shown again.
  player->show();
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
  EXPECT_TRUE(player->playing());
  // Deleted while its window still exists; the view leaves that window's list of children, so the
  // window does not delete it a second time.
  delete player;
}

}  // namespace
