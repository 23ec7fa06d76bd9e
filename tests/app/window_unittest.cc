// The main window read back from the screen while it plays: it grows, the
// display area takes what it gains and the picture with it, and it goes full
// screen and back by key and by double click. Alone on the display.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "app/MainViewController.h"
#include "app/app_harness.h"
#include "app/service_fixture.h"
#include "ui/TalvorButton.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorTextField.h"
#include "ui/TalvorView.h"

namespace {

using app_test::RunningApp;
using app_test::SpinUntil;

class WindowTest : public app_test::ServiceTest {};

QString Text(RunningApp& app, const char* label) {
  return app.find<TalvorLabel>(QLatin1String(label))->text();
}

// The picture's width on the middle row of the display area: the span of
// pixels that are not the black around it, read from the screen.
int PictureWidth(QWidget* window, const QRect& area) {
  const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
  const int y = area.center().y();
  int left = -1;
  int right = -1;
  for (int x = area.left(); x <= area.right(); ++x) {
    const QColor pixel = shot.pixelColor(x, y);
    if (pixel.red() + pixel.green() + pixel.blue() > 60) {
      if (left < 0)
        left = x;
      right = x;
    }
  }
  return left < 0 ? 0 : right - left + 1;
}

TEST_F(WindowTest, ResizingEnlargesThePictureAndFullScreenToggles) {
  app_test::EnsureApplication();
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs a display";
  RunningApp app;
  MainViewController* screen = app.delegate()->mainViewController();
  TalvorWindow* window = app.window();
  EXPECT_EQ(window->minimumSize(), QSize(720, 480));
  app.find<TalvorTextField>(QStringLiteral("streamIdTextField"))->setText(QStringLiteral("demo"));
  QTest::mouseClick(app.find<TalvorButton>(QStringLiteral("playButton")), Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([&] { return Text(app, "stateValueLabel") == "Playing"; }, 15000));
  ASSERT_TRUE(SpinUntil([&] { return Text(app, "fpsValueLabel") != "0"; }, 10000));
  // Keys go to the active window.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::qWait(500);
  const int small = PictureWidth(window, screen->displayArea().toRect());
  // 1280x720 in 360x480: about the full width (the pattern's own black
  // aside).
  EXPECT_GE(small, 300);

  window->resize(1280, 800);
  auto* panel = app.find<TalvorView>(QStringLiteral("controlPanel"));
  ASSERT_TRUE(SpinUntil([&] { return panel->x() == 1280 - 360; }, 3000));
  EXPECT_EQ(panel->width(), 360);
  EXPECT_EQ(screen->displayArea(), QRectF(0, 0, 920, 800));
  EXPECT_EQ(screen->player()->clientSize(), QSize(920, 800) * window->devicePixelRatio());
  QTest::qWait(500);
  const int large = PictureWidth(window, screen->displayArea().toRect());
  // In 920x800: 920 wide.
  EXPECT_GE(large, small * 920 / 360 - 20) << small;

  // F11 and Escape; the clicks of a double click change the display area no
  // further.
  const int64_t mode = screen->viewMode();
  QTest::keyClick(window, Qt::Key_F11);
  EXPECT_TRUE(window->isFullScreen());
  EXPECT_TRUE(panel->isHidden());
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isFullScreen());
  EXPECT_FALSE(panel->isHidden());
  QTest::mouseDClick(screen->player(), Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_TRUE(window->isFullScreen());
  QTest::mouseDClick(screen->player(), Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_FALSE(window->isFullScreen());
  QTest::qWait(QApplication::doubleClickInterval() + 200);
  EXPECT_EQ(screen->viewMode(), mode);
  // Escape without full screen is left to the controls.
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isFullScreen());
}

// The program asked for a picture: it plays, saves the window as it shows,
// prints the file's path and ends by itself.
TEST_F(WindowTest, ProgramSavesAScreenshotOfItselfPlaying) {
  app_test::EnsureApplication();
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs a display";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("shots/demo.png"));
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TALVOR_SERVICE_PORT"), QString::number(service_.port()));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(TALVOR_BUILD_DIR "/app/TalvorPlayerApp"),
                {QStringLiteral("--stream"), QStringLiteral("demo"), QStringLiteral("--play"),
                 QStringLiteral("--screenshot"), path});
  ASSERT_TRUE(program.waitForFinished(40000));
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()).trimmed(), path);
  const QImage shot(path);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(720, 480));
  // The picture is in it: the display area is not all black.
  int lit = 0;
  for (int x = 0; x < 360; x += 4)
    lit += shot.pixelColor(x, 240).lightness() > 40 ? 1 : 0;
  EXPECT_GT(lit, 40);
}

}  // namespace
