// What the screen shows at the places that used to be drawn wrong: the
// dark-theme switch on the General page whole, the light theme's "off" track
// and the dark popup's hovered row readable, the popup's corners free of
// black without a compositor, the statistics values ending under the column
// above them, and the combo box arrow centred. Alone on the display.

#include <gtest/gtest.h>

#include <QDir>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <algorithm>

#include "app/app_harness.h"
#include "app/service_fixture.h"
#include "ui/TalvorCombobox.h"
#include "ui/TalvorComboboxView.h"
#include "ui/TalvorImageButton.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorPopupWindow.h"
#include "ui/TalvorSwitch.h"
#include "ui/TalvorTabView.h"
#include "ui/TalvorTabViewItem.h"
#include "ui/TalvorTextField.h"

namespace {

using app_test::RunningApp;
using app_test::SpinUntil;

// Part of the display, in device pixels from the screen's origin.
QImage Screen(const QRect& area) {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

QImage OnScreen(QWidget* widget) {
  return Screen(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

// WCAG 2 contrast ratio.
double Luminance(const QColor& c) {
  const auto channel = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::EnsureApplication();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs a display";
    app_ = std::make_unique<RunningApp>();
  }

  void OpenGeneralPage() {
    QTest::mouseClick(app_->find<TalvorImageButton>(QStringLiteral("settingButton")),
                      Qt::LeftButton);
    QTest::mouseClick(app_->find<TalvorTabView>(QStringLiteral("tableView"))->items()[0],
                      Qt::LeftButton);
    QTest::qWait(200);
  }

  std::unique_ptr<RunningApp> app_;
};

TEST_F(DrawingTest, GeneralPageSwitchIsWholeAndItsOffTrackReadable) {
  OpenGeneralPage();
  auto* control = app_->find<TalvorSwitch>(QStringLiteral("switchDarkTheme"));
  const QImage dark = OnScreen(control);
  const TalvorSwitchLayer knob = control->knobLayer();
  const int column = static_cast<int>(knob.frame.center().x());
  // The thumb's top lies inside the control, below a row of page.
  ASSERT_GE(knob.frame.top(), 1);
  const QColor page = dark.pixelColor(column, 0);
  EXPECT_EQ(page, QColor(23, 25, 29));
  EXPECT_EQ(dark.pixelColor(column, static_cast<int>(knob.frame.top()) + 2), QColor(232, 234, 237));
  EXPECT_EQ(dark.pixelColor(column, static_cast<int>(knob.frame.bottom()) - 3),
            QColor(232, 234, 237));

  // Off in the light theme: the track stands out from the page.
  QTest::mouseClick(control, Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([&] { return !control->isAnimating(); }, 2000));
  QTest::qWait(100);
  const QImage light = OnScreen(control);
  const TalvorSwitchLayer track = control->backgroundLayer();
  const QColor track_fill = light.pixelColor(static_cast<int>(track.frame.right()) - 6,
                                             static_cast<int>(track.frame.center().y()));
  const QColor light_page = light.pixelColor(1, 1);
  EXPECT_EQ(light_page, QColor(243, 244, 246));
  EXPECT_GE(Contrast(track_fill, light_page), 4.5) << track_fill.name().toStdString();
}

TEST_F(DrawingTest, DarkPopupCornersAndHoveredRow) {
  OpenGeneralPage();
  auto* combobox = app_->find<TalvorCombobox>(QStringLiteral("comboboxLanguage"));
  // Through the window, where the kit's monitor sees the click.
  QTest::mouseClick(app_->window()->windowHandle(), Qt::LeftButton, {},
                    combobox->mapTo(app_->window(), combobox->rect().center()));
  ASSERT_TRUE(SpinUntil(
      [&] { return combobox->popupWindow() && combobox->popupWindow()->isVisible(); }, 2000));
  TalvorPopupWindow* popup = combobox->popupWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  QTest::qWait(200);
  const QRect area(popup->mapToGlobal(QPoint(0, 0)), popup->size());
  const QImage shown = Screen(area);
  // The corner pixel shows the page beneath, not black; one in from the
  // rounding the popup itself.
  const QColor page(23, 25, 29);
  EXPECT_EQ(shown.pixelColor(0, 0), page);
  EXPECT_EQ(shown.pixelColor(shown.width() - 1, shown.height() - 1), page);
  EXPECT_NE(shown.pixelColor(4, 4), page);

  // A hovered row: black text on its highlight, at least 4.5:1.
  TalvorLabel* row = combobox->listView()->rows().back();
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
  QCoreApplication::sendEvent(row, &enter);
  QTest::qWait(100);
  const QImage hovered = OnScreen(row);
  const QColor highlight = hovered.pixelColor(hovered.width() - 3, hovered.height() / 2);
  EXPECT_EQ(row->shownFontColor(), QColor(Qt::black));
  EXPECT_GE(Contrast(highlight, Qt::black), 4.5) << highlight.name().toStdString();
  // For people to look at: the page with its list open.
  const QString dir = QStringLiteral(TALVOR_BUILD_DIR "/screenshots");
  ASSERT_TRUE(QDir().mkpath(dir));
  Screen(QRect(app_->window()->mapToGlobal(QPoint(0, 0)), app_->window()->size()))
      .save(dir + QStringLiteral("/app-settings-language-list.png"));
  combobox->closePopupWindow();
}

TEST_F(DrawingTest, StatisticsValuesEndUnderTheFieldsAndTheArrowIsCentred) {
  auto* field = app_->find<TalvorTextField>(QStringLiteral("streamIdTextField"));
  QWidget* window = app_->window();
  const int field_right = field->mapTo(window, QPoint(field->width(), 0)).x();
  for (const char* name : {"stateValueLabel", "latencyValueLabel", "fpsValueLabel"}) {
    auto* value = app_->find<TalvorLabel>(QLatin1String(name));
    EXPECT_EQ(value->mapTo(window, QPoint(value->width(), 0)).x(), field_right) << name;
    // The text's last drawn column sits at that edge too.
    const QImage drawn = OnScreen(value);
    const QColor background = drawn.pixelColor(0, 0);
    int last = -1;
    for (int x = 0; x < drawn.width(); ++x) {
      for (int y = 0; y < drawn.height(); ++y) {
        if (drawn.pixelColor(x, y) != background)
          last = x;
      }
    }
    EXPECT_GE(last, drawn.width() - 3) << name;
  }

  OpenGeneralPage();
  auto* combobox = app_->find<TalvorCombobox>(QStringLiteral("comboboxLanguage"));
  const QImage drawn = OnScreen(combobox);
  const QRect arrow = combobox->arrowRect();
  const QColor background = drawn.pixelColor(arrow.left() - 2, combobox->height() / 2);
  int top = drawn.height();
  int bottom = -1;
  for (int y = arrow.top(); y <= arrow.bottom(); ++y) {
    for (int x = arrow.left(); x <= arrow.right(); ++x) {
      if (Contrast(drawn.pixelColor(x, y), background) > 1.5) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  ASSERT_GE(bottom, top);
  EXPECT_NEAR((top + bottom + 1) / 2.0, combobox->height() / 2.0, 1.0) << top << " " << bottom;
}

}  // namespace
