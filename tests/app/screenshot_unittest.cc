// Pictures of the running application for people to look at, in
// build/screenshots/: the main screen playing the development stream in both
// themes at 720x480 and 1280x800, each settings page, the main screen in
// Japanese and in Traditional Chinese, and a stream that fails to start.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <functional>
#include "app/app_harness.h"
#include "app/service_fixture.h"

#include "ui/TalvorButton.h"
#include "ui/TalvorCombobox.h"
#include "ui/TalvorImageButton.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorSwitch.h"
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

void Save(const QImage& image, const QByteArray& name) {
  const QString dir = QStringLiteral(TALVOR_BUILD_DIR "/screenshots");
  ASSERT_TRUE(QDir().mkpath(dir));
  ASSERT_TRUE(image.save(dir + QLatin1Char('/') + QLatin1String(name)));
}

QString Text(RunningApp& app, const char* label) {
  return app.find<TalvorLabel>(QLatin1String(label))->text();
}

void Click(QWidget* control) {
  QTest::mouseClick(control, Qt::LeftButton);
  QTest::qWait(50);
}

void StartPlaying(RunningApp& app, const char* stream) {
  app.find<TalvorTextField>(QStringLiteral("streamIdTextField"))->setText(QLatin1String(stream));
  Click(app.find<TalvorButton>(QStringLiteral("playButton")));
}

// Settings, a page, back: as a person does it.
void OnSettingsPage(RunningApp& app, int page, const std::function<void()>& then) {
  Click(app.find<TalvorImageButton>(QStringLiteral("settingButton")));
  Click(app.find<TalvorTabView>(QStringLiteral("tableView"))->items()[page]);
  then();
  Click(app.find<TalvorImageButton>(QStringLiteral("closeButton")));
}

void ChooseLanguage(RunningApp& app, int index) {
  auto* languages = app.find<TalvorCombobox>(QStringLiteral("comboboxLanguage"));
  languages->setSelectIndex(static_cast<uint64_t>(index));
  app.delegate()->changeLanguage(languages);
}

// Waits for the window to take its size and the picture to follow.
void Settle(QWidget* window, QSize size) {
  window->resize(size);
  SpinUntil([&] { return window->size() == size; }, 3000);
  QTest::qWait(600);
}

TEST_F(ScreenshotTest, MainScreenSettingsAndLanguages) {
  app_test::EnsureApplication();
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs a display";
  RunningApp app;
  QWidget* window = app.window();
  StartPlaying(app, "demo");
  ASSERT_TRUE(SpinUntil([&] { return Text(app, "stateValueLabel") == "Playing"; }, 15000));
  ASSERT_TRUE(SpinUntil([&] { return Text(app, "fpsValueLabel") != "0"; }, 10000));

  for (const bool dark : {true, false}) {
    if (!dark) {
      OnSettingsPage(app, 0, [&] {
        Click(app.find<TalvorSwitch>(QStringLiteral("switchDarkTheme")));
        QTest::qWait(300);
        Save(Grab(window), "app-settings-general-light.png");
      });
    }
    const char* theme = dark ? "dark" : "light";
    for (const QSize size : {QSize(720, 480), QSize(1280, 800)}) {
      Settle(window, size);
      const QImage shot = Grab(window);
      ASSERT_EQ(shot.size(), size * window->devicePixelRatio());
      Save(shot, QString::asprintf("app-main-%s-%dx%d.png", theme, size.width(), size.height())
                     .toLatin1()
                     .constData());
    }
    Settle(window, QSize(720, 480));
  }
  // Back to dark for the pages and the languages.
  OnSettingsPage(app, 0, [&] {
    Click(app.find<TalvorSwitch>(QStringLiteral("switchDarkTheme")));
    QTest::qWait(300);
  });

  const char* const kPages[] = {"general", "output", "about"};
  for (int page = 0; page < 3; ++page) {
    OnSettingsPage(app, page, [&] {
      QTest::qWait(300);
      Save(Grab(window), QString::asprintf("app-settings-%s.png", kPages[page]).toLatin1());
    });
  }

  Settle(window, QSize(1280, 800));
  OnSettingsPage(app, 1, [&] {
    QTest::qWait(300);
    Save(Grab(window), "app-settings-output-1280x800.png");
  });
  Settle(window, QSize(720, 480));

  const struct {
    int index;
    const char* name;
  } kLanguages[] = {{1, "app-main-japanese.png"}, {4, "app-main-traditional-chinese.png"}};
  for (const auto& language : kLanguages) {
    ChooseLanguage(app, language.index);
    QTest::qWait(400);
    Save(Grab(window), language.name);
  }
  ChooseLanguage(app, 0);
}

TEST_F(ScreenshotTest, AnErrorShown) {
  app_test::EnsureApplication();
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs a display";
  RunningApp app;
  StartPlaying(app, "nosuchstream");
  ASSERT_TRUE(SpinUntil([&] { return Text(app, "failureLabel") == "Stream not found"; }, 10000));
  QTest::qWait(300);
  Save(Grab(app.window()), "app-error.png");
}

}  // namespace
