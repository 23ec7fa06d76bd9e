// The main screen without a stream: what the player's messages show, the
// display area's clicks, the buffer time field's check, the theme reaching
// every screen and the switch between the two screens.

#include <gtest/gtest.h>

#include <QTest>

#include "app/MainViewController.h"
#include "app/app_harness.h"
#include "app/service_fixture.h"
#include "ui/TalvorAudioGraph.h"
#include "ui/TalvorButton.h"
#include "ui/TalvorCombobox.h"
#include "ui/TalvorImageButton.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorSlider.h"
#include "ui/TalvorSwitch.h"
#include "ui/TalvorTabView.h"
#include "ui/TalvorTextField.h"
#include "ui/TalvorView.h"

namespace {

using app_test::RunningApp;

// The label must exist in the window: the result of find() is used unchecked.
QString Text(RunningApp& app, const char* label) {
  return app.find<TalvorLabel>(QLatin1String(label))->text();
}

TEST(MainScreenTest, StatisticsAreShownInTheirFormats) {
  RunningApp app;
  MainViewController* screen = app.delegate()->mainViewController();
  auto stats = std::make_shared<TalvorPlayerStats>();
  // 12.4 seconds must show as 12 sec and 87.6 ms as 88 ms, so the latency is rounded, not cut.
  // 125000 bytes per second times 8, divided by 1000, gives 1000.00 kbps.
  stats->setDurationTime(12.4);
  stats->setBytePerSecond(125000);
  stats->setLatency(87.6);
  auto audio = std::make_shared<TalvorPlayerStatsAudioStream>();
  audio->setDropFrames(3);
  auto video = std::make_shared<TalvorPlayerStatsVideoStream>();
  video->setWidth(1920);
  video->setHeight(1080);
  video->setFramePerSecond(30);
  video->setDropFrames(7);
  stats->addStream(audio);
  stats->addStream(video);
  // As the engine does: from another thread.
  std::thread([&] { screen->playerDidStats(screen->player(), stats); }).join();
  // join() only ends the call; running the event loop lets updates queued for the interface thread
  // reach the labels.
  QTest::qWait(20);
  EXPECT_EQ(Text(app, "durationTimeValueLabel"), "12 sec");
  EXPECT_EQ(Text(app, "bytePerSecondValueLabel"), "1000.00 kbps");
  EXPECT_EQ(Text(app, "latencyValueLabel"), "88 ms");
  EXPECT_EQ(Text(app, "resolutionValueLabel"), "1920x1080");
  EXPECT_EQ(Text(app, "fpsValueLabel"), "30");
  // Audio is listed first, so the video's count is what stays.
  EXPECT_EQ(Text(app, "dropFramesValueLabel"), "7");

  // A report with the audio stream only keeps the video's other values.
  auto audio_only = std::make_shared<TalvorPlayerStats>();
  // The same audio stream with its 3 dropped frames, and no video after it to replace the count.
  // Nothing here carries a size, so the resolution of the earlier report must stay.
  audio_only->addStream(audio);
  screen->playerDidStats(screen->player(), audio_only);
  QTest::qWait(20);
  EXPECT_EQ(Text(app, "dropFramesValueLabel"), "3");
  EXPECT_EQ(Text(app, "resolutionValueLabel"), "1920x1080");
}

TEST(MainScreenTest, StateMessagesShowFixedWordsAndIgnoreUnknownStates) {
  RunningApp app;
  MainViewController* screen = app.delegate()->mainViewController();
  // The order matters: 7 and -1 expect the word that state 1 left behind, and 0 comes last so that
  // Stopped has to replace another word.
  const struct {
    int64_t state;
    const char* shown;
  } kCases[] = {{2, "Buffering"}, {1, "Playing"}, {7, "Playing"}, {-1, "Playing"}, {0, "Stopped"}};
  for (const auto& state : kCases) {
    // The lambda borrows state and screen by reference, which is sound because join() holds this
    // iteration until the call is over.
    std::thread([&] { screen->playerDidChangeState(screen->player(), state.state); }).join();
    QTest::qWait(10);
    EXPECT_EQ(Text(app, "stateValueLabel"), state.shown) << state.state;
  }
}

TEST(MainScreenTest, LevelsReachTheGraphWithTheirSign) {
  RunningApp app;
  MainViewController* screen = app.delegate()->mainViewController();
  auto* graph = app.find<TalvorAudioGraph>(QStringLiteral("audioGraph"));
  ASSERT_EQ(graph->levels().size(), TalvorAudioGraph::kLevels);
  EXPECT_TRUE(graph->isHidden());
  // Both calls come from one thread, which fixes their order: -1200 first, then 900. The graph is
  // still hidden and must take them all the same.
  std::thread([&] {
    screen->playerDidAudioWaveformData(screen->player(), -1200);
    screen->playerDidAudioWaveformData(screen->player(), 900);
  }).join();
  QTest::qWait(20);
  // The list must keep its length: new levels push out old ones instead of making it grow.
  ASSERT_EQ(graph->levels().size(), TalvorAudioGraph::kLevels);
  // Newest first.
  EXPECT_EQ(graph->levels()[0], 900);
  EXPECT_EQ(graph->levels()[1], -1200);
}

TEST(MainScreenTest, ClicksInTheDisplayAreaCycleVideoBarsAndLine) {
  RunningApp app;
  MainViewController* screen = app.delegate()->mainViewController();
  auto* graph = app.find<TalvorAudioGraph>(QStringLiteral("audioGraph"));
  TalvorPlayer* player = screen->player();
  // Just outside the area, first by x, then by y; 0 to 360 across and 0 to 480 down count as
  // inside. Direct calls to mouseDown() act at once, so the checks after them need no wait.
  screen->mouseDown(QPointF(361, 10));
  screen->mouseDown(QPointF(10, -1));
  EXPECT_EQ(screen->viewMode(), 0);
  EXPECT_FALSE(player->isHidden());

  screen->mouseDown(QPointF(360, 480));  // Both ends belong to the area.
  EXPECT_TRUE(player->isHidden());
  EXPECT_FALSE(graph->isHidden());
  EXPECT_EQ(graph->audioWaveformType(), TalvorAudioGraph::kTypeBars);
  // A real click on the graph, which no control takes, counts once it cannot
  // become a double click.
  QTest::mouseClick(graph, Qt::LeftButton, {}, QPoint(100, 100));
  // Checked right after the click, while it must still be pending; the 3000 ms below leaves room
  // for the double-click interval to pass.
  EXPECT_EQ(graph->audioWaveformType(), TalvorAudioGraph::kTypeBars);
  EXPECT_TRUE(app_test::SpinUntil(
      [&] { return graph->audioWaveformType() == TalvorAudioGraph::kTypeLine; }, 3000));
  screen->mouseDown(QPointF(0, 0));
  EXPECT_FALSE(player->isHidden());
  EXPECT_TRUE(graph->isHidden());
  screen->mouseDown(QPointF(5, 5));
  EXPECT_EQ(graph->audioWaveformType(), TalvorAudioGraph::kTypeBars);
  // Four clicks have counted, and the mode runs on without wrapping: 0 is video, 1 bars, 2 line, 3
  // video again, 4 bars, so the picture follows the mode modulo 3.
  EXPECT_EQ(screen->viewMode(), 4);
  // A click on the controls' side changes nothing.
  QTest::mouseClick(app.find<TalvorView>(QStringLiteral("statsPanel")), Qt::LeftButton, {},
                    QPoint(10, 10));
  EXPECT_EQ(screen->viewMode(), 4);
}

TEST(MainScreenTest, BufferTimeFieldTakesOnlyIntegers) {
  app_test::EnsureApplication();  // The refusal beeps.
  OnlyIntegerValueFormatter formatter;
  // Empty text counts as valid, which lets the field be cleared. A sign or a leading space may
  // come before the digits, but a sign alone, an inner space, a letter or a decimal point is
  // refused.
  const struct {
    const char* text;
    bool accepted;
  } kCases[] = {{"", true},     {"200", true}, {" 12", true},  {"-3", true}, {"+4", true},
                {"12a", false}, {"a", false},  {"1.5", false}, {"-", false}, {"1 2", false}};
  for (const auto& entry : kCases) {
    QString text = QString::fromLatin1(entry.text);
    int position = 0;
    // Only Acceptable passes: Intermediate and Invalid both count as refused here.
    EXPECT_EQ(formatter.validate(text, position) == QValidator::Acceptable, entry.accepted)
        << entry.text;
  }

  RunningApp app;
  auto* field = app.find<TalvorTextField>(QStringLiteral("bufferTimeTextField"));
  field->setFocus();
  field->setText(QStringLiteral("200"));
  // With the cursor at the end an accepted x would give 200x, so unchanged text proves the
  // refusal.
  QTest::keyClick(field, Qt::Key_End);
  QTest::keyClicks(field, QStringLiteral("x"));
  EXPECT_EQ(field->text(), "200");
  field->clear();
  EXPECT_EQ(field->text(), "");
}

TEST(MainScreenTest, ButtonsKeepThePlayAndMuteStates) {
  RunningApp app;
  auto* play = app.find<TalvorButton>(QStringLiteral("playButton"));
  auto* pause = app.find<TalvorButton>(QStringLiteral("pauseButton"));
  auto* mute = app.find<TalvorButton>(QStringLiteral("muteButton"));
  auto* unmute = app.find<TalvorButton>(QStringLiteral("unmuteButton"));
  ASSERT_TRUE(play && pause && mute && unmute);
  EXPECT_EQ(play->accessibleName(), "playButton");
  EXPECT_EQ(app.find<TalvorImageButton>(QStringLiteral("settingButton"))->accessibleName(),
            "settingButton");
  // The two buttons work as a pair: pressing one sets it and releases the other.
  QTest::mouseClick(mute, Qt::LeftButton);
  EXPECT_TRUE(mute->state());
  EXPECT_FALSE(unmute->state());
  QTest::mouseClick(unmute, Qt::LeftButton);
  EXPECT_FALSE(mute->state());
  EXPECT_TRUE(unmute->state());

  auto* slider = app.find<TalvorSlider>(QStringLiteral("volumeSlider"));
  // The value is set in code and its handler called by hand, as no drag is played here.
  slider->setValue(73);
  app.delegate()->mainViewController()->changeVolumeValue(slider);
  QTest::qWait(10);
  EXPECT_EQ(Text(app, "volumeValueLabel"), "73");
}

TEST(MainScreenTest, SettingsAndCloseButtonsSwitchScreens) {
  RunningApp app;
  EXPECT_TRUE(app.mainView()->isVisible());
  EXPECT_FALSE(app.settingsView()->isVisible());
  QTest::mouseClick(app.find<TalvorImageButton>(QStringLiteral("settingButton")), Qt::LeftButton);
  EXPECT_FALSE(app.mainView()->isVisible());
  EXPECT_TRUE(app.settingsView()->isVisible());
  // The settings must open on the General page.
  EXPECT_TRUE(app.find<QWidget>(QStringLiteral("SettingsGeneralViewController"))->isVisible());
  QTest::mouseClick(app.find<TalvorImageButton>(QStringLiteral("closeButton")), Qt::LeftButton);
  EXPECT_TRUE(app.mainView()->isVisible());
  EXPECT_FALSE(app.settingsView()->isVisible());
}

TEST(MainScreenTest, ThemeSwitchReachesEveryScreen) {
  RunningApp app;
  auto* theme = app.find<TalvorSwitch>(QStringLiteral("switchDarkTheme"));
  ASSERT_NE(theme, nullptr);
  EXPECT_TRUE(theme->state());
  // Samples both screens: the window and the main screen's controls first, then those of the
  // settings pages, which this test never opens.
  const auto every_control_is = [&app](bool dark) {
    EXPECT_EQ(app.window()->darkTheme(), dark);
    for (const char* name :
         {"playButton", "unmuteButton", "streamIdLabel", "fpsValueLabel", "volumeLabel"})
      EXPECT_EQ(app.find<TalvorControl>(QLatin1String(name))->darkTheme(), dark) << name;
    EXPECT_EQ(app.find<TalvorControl>(QStringLiteral("settingButton"))->darkTheme(), dark);
    EXPECT_EQ(app.find<TalvorTextField>(QStringLiteral("bufferTimeTextField"))->darkTheme(), dark);
    EXPECT_EQ(app.find<TalvorSlider>(QStringLiteral("volumeSlider"))->darkTheme(), dark);
    EXPECT_EQ(app.find<TalvorView>(QStringLiteral("videoView"))->darkTheme(), dark);
    for (const char* name :
         {"tableView", "closeButton", "comboboxLanguage", "switchDarkTheme",
          "comboboxOutputVideoCodec", "labelOutputVideoCodecGpu", "version", "copyright"})
      EXPECT_EQ(app.find<TalvorControl>(QLatin1String(name))->darkTheme(), dark) << name;
  };
  // Dark is checked before the first click, so the light result after it is a real change.
  every_control_is(true);
  // Off while the settings (and so the Output and About pages) are hidden.
  QTest::mouseClick(theme, Qt::LeftButton);
  // The state flips within the click itself; nothing here waits for an animation.
  EXPECT_FALSE(theme->state());
  every_control_is(false);
  QTest::mouseClick(theme, Qt::LeftButton);
  every_control_is(true);
}

}  // namespace
