// The main screen driven as a person drives it, with clicks and keys, against
// the development service: the volume slider, Enter in the fields, and the
// reasons a stream does not start (in two languages, gone once it plays).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>

#include "app/AppDelegate.h"
#include "app/MainViewController.h"
#include "app/app_harness.h"
#include "app/service_fixture.h"
#include "support/closed_port.h"
#include "ui/TalvorButton.h"
#include "ui/TalvorCombobox.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorSlider.h"
#include "ui/TalvorTextField.h"

namespace {

using app_test::RunningApp;
using app_test::SpinUntil;

// Drives the controls with synthetic mouse and key events and compares what the labels say with
// what the player holds. Effects inside the program are mostly checked straight after the event,
// while those that depend on the service are awaited with SpinUntil, which keeps events flowing.
// The service port is set through a static call and so outlives any one application, which is why
// the fixture sets it again after each test.
class UserFlowTest : public app_test::ServiceTest {
 protected:
  // The failure cases leave the port pointing at a server that is local to that test and gone by
  // now. The port goes back to the fixture's service before the base class stops it.
  void TearDown() override {
    TalvorPlayer::setServicePort(service_.port());
    ServiceTest::TearDown();
  }
};

QString Text(RunningApp& app, const char* label) {
  return app.find<TalvorLabel>(QLatin1String(label))->text();
}

void Click(RunningApp& app, const char* button) {
  QTest::mouseClick(app.find<TalvorButton>(QLatin1String(button)), Qt::LeftButton);
}

void ChooseLanguage(RunningApp& app, int index) {
  auto* languages = app.find<TalvorCombobox>(QStringLiteral("comboboxLanguage"));
  languages->setSelectIndex(static_cast<uint64_t>(index));
  app.delegate()->changeLanguage(languages);
}

using test_support::ClosedPort;

// Compares with the literal English word, yet the failure test calls this while another language
// is chosen. The state word therefore has to read the same in every language used there.
bool WaitPlaying(RunningApp& app) {
  return SpinUntil([&] { return Text(app, "stateValueLabel") == "Playing"; }, 15000);
}

TEST_F(UserFlowTest, VolumeSliderSetsThePlayersVolumeAndMuteKeepsIt) {
  RunningApp app;
  TalvorPlayer* player = app.delegate()->mainViewController()->player();
  auto* slider = app.find<TalvorSlider>(QStringLiteral("volumeSlider"));
  EXPECT_EQ(player->volume(), slider->value());
  // The last pixel inside the slider is width() - 1, and it has to give the full 100 although it
  // is one short of the width. The middle comes last, so the drag below starts from 50.
  const struct {
    int x;
    int volume;
  } kClicks[] = {{slider->width() - 1, 100}, {0, 0}, {slider->width() / 2, 50}};
  for (const auto& click : kClicks) {
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(click.x, slider->height() / 2));
    EXPECT_EQ(slider->value(), click.volume);
    EXPECT_EQ(player->volume(), click.volume);  // What the audio output took.
    // Slider and player must agree at once, but the label is given up to a second to follow.
    EXPECT_TRUE(SpinUntil(
        [&] { return Text(app, "volumeValueLabel") == QString::number(click.volume); }, 1000));
  }
  // A drag passes through the values on its way.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 10));
  // NoButton says that no button caused this event, and LeftButton that one is held during it,
  // which is how Qt describes a drag. sendEvent delivers it before returning, so the value can be
  // read on the next line.
  QMouseEvent move(QEvent::MouseMove, QPointF(slider->width() * 0.8, 10),
                   slider->mapToGlobal(QPointF(slider->width() * 0.8, 10)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(slider, &move);
  const int dragged = slider->value();
  EXPECT_GT(dragged, 50);
  EXPECT_EQ(player->volume(), dragged);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() * 0.8, 10));

  // Muting must not be done by setting the volume to 0: the player has to report the dragged value
  // both while muted and afterwards.
  Click(app, "muteButton");
  EXPECT_EQ(player->volume(), dragged);
  Click(app, "unmuteButton");
  EXPECT_EQ(player->volume(), dragged);
  EXPECT_EQ(slider->value(), dragged);
}

TEST_F(UserFlowTest, EnterInTheStreamIdOrBufferFieldPressesPlay) {
  RunningApp app;
  TalvorPlayer* player = app.delegate()->mainViewController()->player();
  auto* stream_id = app.find<TalvorTextField>(QStringLiteral("streamIdTextField"));
  auto* buffer_time = app.find<TalvorTextField>(QStringLiteral("bufferTimeTextField"));
  stream_id->setFocus();
  QTest::keyClicks(stream_id, QStringLiteral("demo"));
  QTest::keyClick(stream_id, Qt::Key_Return);
  // playing() is already true when the key event returns, before the service has answered; the
  // label reaches "Playing" only later, hence the wait below.
  EXPECT_TRUE(player->playing());
  EXPECT_TRUE(app.find<TalvorButton>(QStringLiteral("playButton"))->state());
  EXPECT_FALSE(stream_id->isEnabled());
  ASSERT_TRUE(WaitPlaying(app));

  // Paused first, so that the second Enter has something to start.
  Click(app, "pauseButton");
  EXPECT_FALSE(player->playing());
  buffer_time->setFocus();
  // With the old text selected, the typed digits replace it; otherwise they would be added to it
  // and the buffer time would not be 300.
  buffer_time->selectAll();
  QTest::keyClicks(buffer_time, QStringLiteral("300"));
  QTest::keyClick(buffer_time, Qt::Key_Enter);  // The keypad's Enter.
  EXPECT_TRUE(player->playing());
  EXPECT_EQ(player->bufferTime(), 300u);
  EXPECT_TRUE(WaitPlaying(app));
}

// Each reason a stream does not start shows under the state in the chosen
// language, follows a language change, and goes when the stream plays. Each
// case has an application of its own: a player keeps the service address it
// first resolved.
TEST_F(UserFlowTest, FailuresShowTheirReasonInTheLanguageAndClearOnPlaying) {
  const uint16_t closed_port = ClosedPort();
  // Started only to mend the first case.
  service::ServiceConfig late_config = test_support::DemoServiceConfig();
  // The very port on which the first attempt fails, so that the same player finds a service there
  // once this one is started.
  late_config.port = closed_port;
  service::Server late(late_config);
  // Answers its first requests with an error of its own, then behaves.
  service::ServiceConfig failing_config = test_support::DemoServiceConfig();
  failing_config.fault.fault = service::Fault::kError;
  failing_config.fault.error_code = 503;
  failing_config.fault.error_message = "Overloaded";
  // The errors have to last until both the English and the translated text have been checked; with
  // too few, the stream could be playing before they are read.
  failing_config.fault.connections = 6;
  service::Server failing(failing_config);
  std::string error;
  ASSERT_TRUE(failing.Start(&error)) << error;

  // `cause` runs after the stream ID is filled in and before Play, so it can overwrite the ID.
  // `mend` runs while the player is paused; where it is null the loop neither pauses nor presses
  // Play again, and the player has to get through by itself. `language` is a position in the
  // language list.
  const struct {
    const char* name;
    uint16_t port;
    std::function<void(RunningApp&)> cause;
    std::function<void(RunningApp&)> mend;
    int language;
    const char* english;
    const char* translated;
  } kCases[] = {
      {"unreachable", closed_port, [](RunningApp&) {},
       [&](RunningApp&) { ASSERT_TRUE(late.Start(&error)) << error; }, 1,
       "Cannot reach the streaming service", "ストリーミングサービスに接続できません"},
      {"not found", service_.port(),
       [](RunningApp& app) {
         // Replaces the "demo" that the loop has just entered. The mend step can be empty because
         // the loop enters "demo" again before the second Play.
         app.find<TalvorTextField>(QStringLiteral("streamIdTextField"))
             ->setText(QStringLiteral("nosuchstream"));
       },
       [](RunningApp&) {}, 4, "Stream not found", "找不到串流"},
      {"key refused", service_.port(),
       [](RunningApp& app) {
         app.delegate()->mainViewController()->player()->setKey(QStringLiteral("wrongkey"));
       },
       [](RunningApp& app) {
         app.delegate()->mainViewController()->player()->setKey(ApplicationKey());
       },
       2, "The service refused the application key", "서비스가 애플리케이션 키를 거부했습니다"},
      // The service recovers by itself after a few attempts.
      {"service error", failing.port(), [](RunningApp&) {}, nullptr, 3,
       "Service error 503: Overloaded", "服务错误 503: Overloaded"},
  };
  for (const auto& failure : kCases) {
    SCOPED_TRACE(failure.name);
    // Has to come before the application is created, so that its player resolves this case's port.
    TalvorPlayer::setServicePort(failure.port);
    RunningApp app;
    auto* stream_id = app.find<TalvorTextField>(QStringLiteral("streamIdTextField"));
    stream_id->setText(QStringLiteral("demo"));
    failure.cause(app);
    Click(app, "playButton");
    ASSERT_TRUE(SpinUntil([&] { return Text(app, "failureLabel") == failure.english; }, 10000))
        << Text(app, "failureLabel").toStdString();
    EXPECT_NE(Text(app, "stateValueLabel"), "Playing");
    ChooseLanguage(app, failure.language);
    // Read without waiting: the language change itself must rewrite the text on show, not the next
    // failed attempt. In the service error only the wording changes, while 503 and "Overloaded"
    // stay as received.
    EXPECT_EQ(Text(app, "failureLabel"), failure.translated);

    if (failure.mend) {
      Click(app, "pauseButton");
      failure.mend(app);
      stream_id->setText(QStringLiteral("demo"));
      Click(app, "playButton");
    }
    ASSERT_TRUE(WaitPlaying(app)) << Text(app, "failureLabel").toStdString();
    EXPECT_EQ(Text(app, "failureLabel"), "");
    // The next case expects its reason in English first.
    ChooseLanguage(app, 0);
  }
}

}  // namespace
