// The main screen plays the development service's live stream: typed stream
// ID and buffer time, Play, the state and statistics rows filling, the level
// graph receiving levels, playback going on behind the settings screen, mute
// and pause.

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>

#include "app/MainViewController.h"
#include "app/app_harness.h"
#include "app/service_fixture.h"
#include "ui/TalvorAudioGraph.h"
#include "ui/TalvorButton.h"
#include "ui/TalvorImageButton.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorTextField.h"

namespace {

using app_test::RunningApp;
using app_test::SpinUntil;

// Adds nothing to ServiceTest but a suite name of its own.
class PlaybackTest : public app_test::ServiceTest {};

TEST_F(PlaybackTest, PlayShowsStateStatisticsAndLevels) {
  RunningApp app;
  // Reads the label anew on each call, so the polling below sees the text of that moment.
  const auto label = [&app](const char* name) {
    return app.find<TalvorLabel>(QLatin1String(name))->text();
  };
  auto* stream_id = app.find<TalvorTextField>(QStringLiteral("streamIdTextField"));
  auto* buffer_time = app.find<TalvorTextField>(QStringLiteral("bufferTimeTextField"));
  stream_id->setFocus();
  QTest::keyClicks(stream_id, QStringLiteral("demo"));
  buffer_time->setText(QStringLiteral("200"));
  EXPECT_EQ(stream_id->text(), "demo");

  QTest::mouseClick(app.find<TalvorButton>(QStringLiteral("playButton")), Qt::LeftButton);
  // The buttons and fields change within the click, without waiting for the state to read Playing;
  // the fields are freed again by Pause.
  EXPECT_TRUE(app.find<TalvorButton>(QStringLiteral("playButton"))->state());
  EXPECT_FALSE(app.find<TalvorButton>(QStringLiteral("pauseButton"))->state());
  EXPECT_FALSE(stream_id->isEnabled());
  EXPECT_FALSE(buffer_time->isEnabled());
  EXPECT_EQ(app.delegate()->mainViewController()->player()->bufferTime(), 200u);

  ASSERT_TRUE(SpinUntil([&] { return label("stateValueLabel") == "Playing"; }, 15000))
      << label("stateValueLabel").toStdString();
  // The three values are polled together, since the state can read Playing before they are filled.
  // A size of 0x0, 0 frames or 0.00 kbps counts as not yet filled.
  ASSERT_TRUE(SpinUntil(
      [&] {
        return label("resolutionValueLabel") != "0x0" && label("fpsValueLabel") != "0" &&
               label("bytePerSecondValueLabel") != "0.00 kbps";
      },
      10000));
  EXPECT_TRUE(label("bytePerSecondValueLabel").endsWith(" kbps"));
  EXPECT_TRUE(label("latencyValueLabel").endsWith(" ms"));
  EXPECT_TRUE(label("resolutionValueLabel").contains('x'));
  auto* graph = app.find<TalvorAudioGraph>(QStringLiteral("audioGraph"));
  EXPECT_TRUE(SpinUntil(
      [&] {
        // One level other than zero is enough; a list of zeros alone would not prove that levels
        // arrive.
        const auto& levels = graph->levels();
        return std::any_of(levels.begin(), levels.end(), [](int32_t level) { return level != 0; });
      },
      5000));

  // Behind the settings screen the rows keep updating.
  QTest::mouseClick(app.find<TalvorImageButton>(QStringLiteral("settingButton")), Qt::LeftButton);
  // Taken after the switch, so a different duration later must have come in while the settings
  // were showing.
  const QString duration = label("durationTimeValueLabel");
  EXPECT_TRUE(SpinUntil([&] { return label("durationTimeValueLabel") != duration; }, 5000));
  EXPECT_EQ(label("stateValueLabel"), "Playing");
  QTest::mouseClick(app.find<TalvorImageButton>(QStringLiteral("closeButton")), Qt::LeftButton);

  QTest::mouseClick(app.find<TalvorButton>(QStringLiteral("muteButton")), Qt::LeftButton);
  EXPECT_TRUE(app.find<TalvorButton>(QStringLiteral("muteButton"))->state());

  QTest::mouseClick(app.find<TalvorButton>(QStringLiteral("pauseButton")), Qt::LeftButton);
  // Pausing frees the fields within the click, but the state word may come later and so is polled.
  // It reads Stopped; pause has no word of its own here.
  EXPECT_TRUE(stream_id->isEnabled());
  EXPECT_TRUE(buffer_time->isEnabled());
  EXPECT_TRUE(SpinUntil([&] { return label("stateValueLabel") == "Stopped"; }, 5000));

  // Play again, with an emptied buffer time field: buffer time 0.
  buffer_time->clear();
  QTest::mouseClick(app.find<TalvorButton>(QStringLiteral("playButton")), Qt::LeftButton);
  // The emptied field must replace the earlier 200, not leave it in force.
  EXPECT_EQ(app.delegate()->mainViewController()->player()->bufferTime(), 0u);
  // Playing again after Stopped shows that the same screen can start a stream twice.
  EXPECT_TRUE(SpinUntil([&] { return label("stateValueLabel") == "Playing"; }, 15000));
}

}  // namespace
