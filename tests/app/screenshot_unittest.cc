// Pictures of the running application for people to look at:
// build/screenshots/app-main.png (playing the development stream) and
// app-settings.png (the Output page).

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "app/app_harness.h"
#include "app/service_fixture.h"
#include "ui/TalvorButton.h"
#include "ui/TalvorImageButton.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorTabView.h"
#include "ui/TalvorTabViewItem.h"
#include "ui/TalvorTextField.h"

namespace {

using app_test::RunningApp;
using app_test::SpinUntil;

class ScreenshotTest : public app_test::ServiceTest {};

// What the display shows of the window, the player's own GL window included.
QImage Grab(QWidget* window) {
  return window->screen()->grabWindow(window->winId()).toImage();
}

void Save(const QImage& image, const char* name) {
  const QString dir = QStringLiteral(TALVOR_BUILD_DIR "/screenshots");
  ASSERT_TRUE(QDir().mkpath(dir));
  ASSERT_TRUE(image.save(dir + QLatin1Char('/') + QLatin1String(name)));
}

TEST_F(ScreenshotTest, MainScreenPlayingAndSettings) {
  app_test::EnsureApplication();
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs a display";
  RunningApp app;
  app.find<TalvorTextField>(QStringLiteral("streamIdTextField"))->setText(QStringLiteral("demo"));
  QTest::mouseClick(app.find<TalvorButton>(QStringLiteral("playButton")), Qt::LeftButton);
  const auto label = [&app](const char* name) {
    return app.find<TalvorLabel>(QLatin1String(name))->text();
  };
  ASSERT_TRUE(SpinUntil([&] { return label("stateValueLabel") == "Playing"; }, 15000));
  ASSERT_TRUE(SpinUntil([&] { return label("fpsValueLabel") != "0"; }, 10000));
  QTest::qWait(500);
  const QImage main = Grab(app.window());
  ASSERT_EQ(main.size(), app.window()->size() * app.window()->devicePixelRatio());
  Save(main, "app-main.png");

  QTest::mouseClick(app.find<TalvorImageButton>(QStringLiteral("settingButton")), Qt::LeftButton);
  auto* tabs = app.find<TalvorTabView>(QStringLiteral("tableView"));
  QTest::mouseClick(tabs->items()[1], Qt::LeftButton);
  QTest::qWait(300);
  Save(Grab(app.window()), "app-settings.png");
}

}  // namespace
