// Theme and base views: colour slots, windows, target/action, the monitors'
// search for a combo box under a click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ui/TalvorButton.h"
#include "ui/TalvorCombobox.h"
#include "ui/TalvorUI.h"
#include "ui/TalvorView.h"
#include "ui/TalvorWindow.h"
#include "ui/ui_test_support.h"

namespace {

using ui_test::kDark;
using ui_test::kLight;

// Sets colours on a view or window, switches the theme and reads the result from a rendered image,
// a colour slot or the palette. The action tests call sendAction() with a target, or with null so
// that the sender's parents and then the application delegate are asked. That delegate is shared
// by the whole process, while the recorders standing in for it live on a test's stack, so a test
// that sets it puts null back. The last test looks up combo boxes by their position in a window
// that is never shown.
TEST(TalvorViewTest, NeverSetColoursAreTransparentInBothThemes) {
  TalvorView view;
  view.resize(40, 30);
  for (bool dark : {true, false}) {
    view.setDarkTheme(dark);
    const QImage image = ui_test::Render(&view);
    EXPECT_EQ(ui_test::Pixel(image, 20, 15).alpha(), 0) << "dark " << dark;
  }
}

// The samples are opposite corners of the 40 x 30 view, (0, 29) and (39, 0), so the fill has to
// reach the edges.
TEST(TalvorViewTest, FillsWithTheThemesBackground) {
  TalvorView view;
  view.resize(40, 30);
  view.setDarkBackgroundColor(kDark);
  view.setLightBackgroundColor(kLight);
  view.setDarkTheme(true);
  EXPECT_EQ(ui_test::Pixel(ui_test::Render(&view), 0, 29), kDark);
  view.setDarkTheme(false);
  EXPECT_EQ(ui_test::Pixel(ui_test::Render(&view), 39, 0), kLight);
}

TEST(TalvorViewTest, ColourSlotKeepsAlpha) {
  TalvorView view;
  view.setDarkBackgroundColor(QColor(10, 20, 30, 128));
  EXPECT_EQ(view.darkBackgroundColor(), QColor(10, 20, 30, 128));
}

TEST(TalvorWindowTest, TitledWindowKeepsItsTitleBarAfterBorderlessCreation) {
  TalvorWindow window(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  EXPECT_FALSE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowTitleHint);
}

TEST(TalvorWindowTest, ThemeSetsTheWindowBackground) {
  TalvorWindow window;
  window.setDarkBackgroundColor(kDark);
  window.setLightBackgroundColor(kLight);
  window.setDarkTheme(true);
  EXPECT_EQ(window.palette().color(QPalette::Window), kDark);
  window.setDarkTheme(false);
  EXPECT_EQ(window.palette().color(QPalette::Window), kLight);
}

TEST(SendActionTest, ReachesTargetOrParentsOrApplicationDelegate) {
  ui_test::ActionRecorder target;
  ui_test::ActionRecorder app_delegate;
  QWidget parent;
  auto* button = new TalvorButton(&parent);
  button->setAction("hit");

  // Parents do not answer "hit"; the application delegate does.
  TalvorUI::setApplicationDelegate(&app_delegate);
  EXPECT_TRUE(TalvorUI::sendAction("hit", nullptr, button));
  EXPECT_EQ(app_delegate.count, 1);
  EXPECT_EQ(app_delegate.last_sender, button);

  // The delegate is still set here but its count stays at 1: a given target is asked instead of
  // the parents and the delegate.
  EXPECT_TRUE(TalvorUI::sendAction("hit", &target, button));
  EXPECT_EQ(target.count, 1);
  EXPECT_EQ(app_delegate.count, 1);

  // A target that lacks the method does not pass it on.
  EXPECT_FALSE(TalvorUI::sendAction("missing", &target, button));
  // With the delegate gone and a plain QWidget as parent nothing answers "hit", and a null target
  // then gives false rather than a crash.
  TalvorUI::setApplicationDelegate(nullptr);
  EXPECT_FALSE(TalvorUI::sendAction("hit", nullptr, button));
  EXPECT_FALSE(TalvorUI::sendAction("", &target, button));
}

// The plain QWidget in the middle has no "hit", so the search passes over it and stops at the top
// widget, before the delegate.
TEST(SendActionTest, TravelsUpTheWidgetParentsBeforeTheDelegate) {
  ui_test::ActionRecorder app_delegate;
  TalvorUI::setApplicationDelegate(&app_delegate);
  ui_test::RecorderWidget top;
  auto* middle = new QWidget(&top);
  auto* button = new TalvorButton(middle);
  EXPECT_TRUE(TalvorUI::sendAction("hit", nullptr, button));
  EXPECT_EQ(top.count, 1);
  EXPECT_EQ(app_delegate.count, 0);
  TalvorUI::setApplicationDelegate(nullptr);
}

TEST(TalvorUICheckTest, DeepestLastVisibleComboboxWins) {
  QWidget window;
  window.resize(300, 200);
  auto* outer = new TalvorCombobox(&window);
  outer->setGeometry(10, 10, 200, 100);
  auto* inner_parent = new QWidget(&window);
  inner_parent->setGeometry(20, 20, 100, 50);
  auto* inner = new TalvorCombobox(inner_parent);
  inner->setGeometry(5, 5, 50, 30);
  auto* hidden_parent = new QWidget(&window);
  hidden_parent->setGeometry(0, 0, 300, 200);
  auto* hidden = new TalvorCombobox(hidden_parent);
  hidden->setGeometry(0, 0, 300, 200);
  hidden_parent->hide();

  // In window coordinates the inner box starts at (25, 25) and is 50 x 30. The hidden box covers
  // the whole window and comes last, so it would win each case if its parent's hiding were
  // ignored.
  const struct {
    QPoint point;
    TalvorCombobox* expected;
  } cases[] = {
      {QPoint(30, 30), inner},      // inside both: the later, deeper one
      {QPoint(150, 90), outer},     // only the outer one
      {QPoint(250, 150), nullptr},  // only the hidden one
  };
  for (const auto& c : cases) {
    QPointer<TalvorCombobox> hit;
    TalvorUI::check(&window, c.point, &hit);
    EXPECT_EQ(hit.data(), c.expected) << c.point.x() << "," << c.point.y();
  }
}

}  // namespace
