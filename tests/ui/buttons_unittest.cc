// Buttons and switch: drawing per state and theme, geometry in Qt
// coordinates, and actions sent once per click, never on setState().
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "ui/TalvorButton.h"
#include "ui/TalvorImageButton.h"
#include "ui/TalvorSwitch.h"
#include "ui/ui_test_support.h"

namespace {

using namespace ui_test;

// Drives the push button, the image button and the switch in two ways: by reading geometry and
// pixels of a control on its own, and by sending mouse events to one in a shown Host, where an
// ActionRecorder counts the actions. The style helpers put known colours in the slots, so that a
// sampled pixel tells which slot was drawn. Tests that click set target and action and show the
// host first. A click on the switch starts an animation, so final positions are read after
// WaitForAnimation().
void StyleButton(TalvorButton* button) {
  button->setOnBackgroundColor(kOn);
  button->setOnFontColor(QColor(0xff, 0xff, 0xff));
  button->setDarkBackgroundColor(kDark);
  button->setLightBackgroundColor(kLight);
  button->setDarkFontColor(kFontDark);
  button->setLightFontColor(kFontLight);
  button->setDisableDarkFontColor(kDisabledDark);
  button->setDisableLightFontColor(kDisabledLight);
}

TEST(TalvorButtonTest, BackgroundAndTextColourByStateEnabledAndTheme) {
  const struct {
    bool state;
    bool enabled;
    bool dark;
    QColor background;
    QColor font;
  } cases[] = {
      {false, true, true, kDark, kFontDark},
      {false, true, false, kLight, kFontLight},
      {true, true, true, kOn, QColor(0xff, 0xff, 0xff)},
      {true, true, false, kOn, QColor(0xff, 0xff, 0xff)},
      // Disabled: the theme's colours whatever the state.
      {true, false, true, kDark, kDisabledDark},
      {true, false, false, kLight, kDisabledLight},
  };
  for (const auto& c : cases) {
    TalvorButton button;
    StyleButton(&button);
    button.resize(120, 34);
    button.setText(QStringLiteral("WWWW"));
    button.setState(c.state);
    button.setEnabled(c.enabled);
    button.setDarkTheme(c.dark);
    const QImage image = Render(&button);
    // x 4 lies in the 16 wide margin left of the text box, at half the height of 34, so the text
    // cannot cover the sample.
    EXPECT_EQ(Pixel(image, 4, 17), c.background)
        << "state " << c.state << " enabled " << c.enabled << " dark " << c.dark;
    EXPECT_TRUE(ContainsColor(image, c.font, 24))
        << "state " << c.state << " enabled " << c.enabled << " dark " << c.dark;
  }
}

// The box is 100 - 2 * 16 = 68 wide and centred on 34 / 2 = 17.
TEST(TalvorButtonTest, TextBoxLeaves16OnEachSideAndCutsLongTextAtTheEnd) {
  TalvorButton button;
  button.resize(100, 34);
  EXPECT_DOUBLE_EQ(button.textBox().x(), 16);
  EXPECT_DOUBLE_EQ(button.textBox().width(), 68);
  EXPECT_NEAR(button.textBox().center().y(), 17, 0.01);
  button.setText(QStringLiteral("Short"));
  EXPECT_EQ(button.shownText(), QStringLiteral("Short"));
  button.setText(QStringLiteral("A text far wider than sixty-eight points"));
  // U+2026 is the one-character ellipsis; the combo box cuts its text with three full stops
  // instead. text() keeps the whole string, and shownText() alone is shortened.
  EXPECT_TRUE(button.shownText().endsWith(QChar(0x2026)));
  EXPECT_LT(button.shownText().size(), button.text().size());
}

TEST(TalvorButtonTest, ClickSendsOnceAndNeverChangesState) {
  Host host;
  auto* button = new TalvorButton(&host);
  button->setGeometry(10, 10, 100, 30);
  ActionRecorder recorder;
  button->setTarget(&recorder);
  button->setAction("hit");
  host.ShowAndWait();
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 15));
  EXPECT_EQ(recorder.count, 1);
  EXPECT_EQ(recorder.last_sender, button);
  // A click only reports: unlike the switch, the button does not flip its own state, so whoever
  // receives the action has to call setState() to make it look on.
  EXPECT_FALSE(button->state());
  button->setState(true);
  EXPECT_EQ(recorder.count, 1);
}

TEST(TalvorButtonTest, DisabledButtonIgnoresTheClick) {
  Host host;
  auto* button = new TalvorButton(&host);
  button->setGeometry(10, 10, 100, 30);
  ActionRecorder recorder;
  button->setTarget(&recorder);
  button->setAction("hit");
  button->setEnabled(false);
  host.ShowAndWait();
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 15));
  EXPECT_EQ(recorder.count, 0);
}

// The pixmap has the size of the button's imageRect(), so one flat colour fills the image area and
// a pixel inside it identifies the image.
QPixmap Solid(const QColor& color) {
  QPixmap pixmap(24, 24);
  pixmap.fill(color);
  return pixmap;
}

// The rectangle's y is 40 - 3 - 24 = 13. The sampled point (15, 25) is its centre, 12 in from x 3
// and 12 down from y 13.
TEST(TalvorImageButtonTest, ImageSits3InFromTheBottomLeftAndFollowsTheTheme) {
  TalvorImageButton button;
  button.resize(30, 40);
  // 24 x 24 at x 3, 3 up from the bottom edge.
  EXPECT_EQ(button.imageRect(), QRect(3, 13, 24, 24));
  button.setDarkImage(Solid(kDark));
  button.setLightImage(Solid(kLight));
  button.setDarkTheme(true);
  EXPECT_EQ(Pixel(Render(&button), 15, 25), kDark);
  button.setDarkTheme(false);
  EXPECT_EQ(Pixel(Render(&button), 15, 25), kLight);
}

TEST(TalvorImageButtonTest, HoverHighlightsAndLeavingWhilePressedStillSends) {
  Host host;
  auto* button = new TalvorImageButton(&host);
  button->setGeometry(20, 20, 30, 30);
  button->setDarkBackgroundColor(kOn);
  button->setDarkTheme(true);
  ActionRecorder recorder;
  button->setTarget(&recorder);
  button->setAction("hit");
  host.ShowAndWait();

  // The enter event is built by hand, so the highlight does not depend on where the real pointer
  // is.
  QEnterEvent enter(QPointF(5, 5), QPointF(25, 25), button->mapToGlobal(QPointF(5, 5)));
  QCoreApplication::sendEvent(button, &enter);
  ASSERT_TRUE(button->hasMove());
  // In a button 30 high the image starts at y 30 - 3 - 24 = 3, so y 1 shows the highlight and not
  // the image.
  EXPECT_EQ(Pixel(Render(button), 15, 1), kOn);

  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(15, 15));
  // (60, 60) is outside the 30 x 30 button. While a mouse button is held Qt keeps sending moves to
  // the pressed widget, so the highlight has to go on this move and cannot wait for a leave event.
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), button->mapToGlobal(QPointF(60, 60)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(button, &move);
  EXPECT_FALSE(button->hasMove());
  EXPECT_EQ(Pixel(Render(button), 15, 1).alpha(), 0);
  // The release is outside as well and still counts as the click: the action does not depend on
  // the pointer being over the button.
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(60, 60));
  EXPECT_EQ(recorder.count, 1);
}

// The on colours have one slot for both themes, while the off colours and the thumb have one per
// theme. Each border gets the colour of its background, so a sample of the track reads the same on
// its edge as inside.
void StyleSwitch(TalvorSwitch* control) {
  control->setOnBackgroundColor(kOn);
  control->setOnBorderColor(kOn);
  control->setDarkBackgroundColor(kDark);
  control->setDarkBorderColor(kDark);
  control->setLightBackgroundColor(kLight);
  control->setLightBorderColor(kLight);
  control->setDarkThumbColor(kFontDark);
  control->setLightThumbColor(kFontLight);
}

// Polls with qWait(), which runs the event loop; a plain sleep would stop the animation's own
// timer events as well. The 3 s limit is far above the 0.2 s the thumb takes, and false means that
// it was still moving then.
bool WaitForAnimation(const TalvorSwitch& control) {
  QElapsedTimer timer;
  timer.start();
  while (control.isAnimating() && timer.elapsed() < 3000)
    QTest::qWait(10);
  return !control.isAnimating();
}

TEST(TalvorSwitchTest, GeometryInQtCoordinates) {
  TalvorSwitch control;
  control.resize(44, 30);
  // Track origin (6, 5) from the bottom-left: y = 30 - 5 - 20.
  EXPECT_EQ(control.backgroundLayer().frame, QRectF(6, 5, 30, 20));
  // A new switch has its knob at the track's own x of 6. The off position that setState(false)
  // gives is 4, so the two differ until the state is first set.
  EXPECT_EQ(control.knobLayer().frame, QRectF(6, 5, 20, 20));
  EXPECT_EQ(control.knobLayer().corner_radius, 10);
  EXPECT_EQ(control.backgroundLayer().border_width, 1);
  control.setState(true);
  EXPECT_EQ(control.knobLayer().frame, QRectF(18, 5, 20, 20));
  control.setState(false);
  EXPECT_EQ(control.knobLayer().frame, QRectF(4, 5, 20, 20));
  // Resizing alone moves the layers, and the offset counts from the bottom: 40 - 5 - 20 = 15.
  control.resize(44, 40);
  EXPECT_EQ(control.knobLayer().frame.y(), 15);
}

// A control less tall than the switch's 30 points scales its layers to fit
// rather than cutting the thumb off at the top.
TEST(TalvorSwitchTest, LayersFollowASmallerControl) {
  TalvorSwitch control;
  control.resize(40, 24);  // Scale min(40 / 42, 24 / 30) = 0.8.
  // Each number is scaled by 0.8: x 6 to 4.8, width 30 to 24, height 20 to 16. The bottom offset
  // of 5 becomes 4, so y is 24 - 4 - 16 = 4.
  EXPECT_EQ(control.backgroundLayer().frame, QRectF(4.8, 4, 24, 16));
  EXPECT_EQ(control.knobLayer().frame, QRectF(4.8, 4, 16, 16));
  EXPECT_EQ(control.knobLayer().corner_radius, 8);
  control.setState(true);
  // The on position 18 * 0.8 = 14.4 puts the thumb's right edge at 30.4, inside the width of 40.
  EXPECT_EQ(control.knobLayer().frame, QRectF(14.4, 4, 16, 16));
  EXPECT_TRUE(QRectF(control.rect()).contains(control.knobLayer().frame));
}

TEST(TalvorSwitchTest, SetStateMovesAtOnceWithoutAnAction) {
  TalvorSwitch control;
  StyleSwitch(&control);
  control.resize(44, 30);
  ActionRecorder recorder;
  control.setTarget(&recorder);
  control.setAction("hit");
  control.setState(true);
  EXPECT_FALSE(control.isAnimating());
  EXPECT_EQ(control.knobLayer().frame.x(), 18);
  // No theme has been chosen in this test: the track's on colour comes from the state alone.
  EXPECT_EQ(control.backgroundLayer().background, kOn);
  EXPECT_EQ(recorder.count, 0);
}

TEST(TalvorSwitchTest, ClickAnimatesToTheNewStateAndTwoClicksSendTwice) {
  Host host;
  auto* control = new TalvorSwitch(&host);
  StyleSwitch(control);
  control->setGeometry(10, 10, 44, 30);
  control->setDarkTheme(true);
  ActionRecorder recorder;
  control->setTarget(&recorder);
  control->setAction("hit");
  host.ShowAndWait();

  QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(20, 15));
  // State and action are complete when the click returns; only the drawing lags behind. Code that
  // reads state() during the animation gets the new value.
  EXPECT_TRUE(control->state());
  EXPECT_EQ(recorder.count, 1);
  // The thumb starts where it was and takes 0.2 s to get there.
  EXPECT_TRUE(control->isAnimating());
  EXPECT_LT(control->knobLayer().frame.x(), TalvorSwitch::kThumbOnX);
  ASSERT_TRUE(WaitForAnimation(*control));
  EXPECT_EQ(control->knobLayer().frame.x(), TalvorSwitch::kThumbOnX);
  EXPECT_EQ(control->backgroundLayer().background, kOn);

  // The first run has ended by now, so this click starts from a resting thumb and sends the second
  // action.
  QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(20, 15));
  ASSERT_TRUE(WaitForAnimation(*control));
  EXPECT_FALSE(control->state());
  EXPECT_EQ(recorder.count, 2);
  EXPECT_EQ(control->knobLayer().frame.x(), TalvorSwitch::kThumbOffX);
  EXPECT_EQ(control->backgroundLayer().background, kDark);
}

TEST(TalvorSwitchTest, ThemeChangeDuringTheAnimationLetsTheThumbArrive) {
  Host host;
  auto* control = new TalvorSwitch(&host);
  StyleSwitch(control);
  control->setGeometry(10, 10, 44, 30);
  control->setDarkTheme(true);
  host.ShowAndWait();
  QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(20, 15));
  ASSERT_TRUE(control->isAnimating());
  control->setDarkTheme(false);
  EXPECT_TRUE(control->isAnimating());
  // The new theme recolours the thumb at once, in the middle of its run, and leaves the animation
  // going.
  EXPECT_EQ(control->knobLayer().background, kFontLight);
  ASSERT_TRUE(WaitForAnimation(*control));
  EXPECT_EQ(control->knobLayer().frame.x(), TalvorSwitch::kThumbOnX);
  // The theme is light now, but the track of a switch that is on ends in the on colour and not in
  // the theme's background.
  EXPECT_EQ(control->backgroundLayer().background, kOn);
}

TEST(TalvorSwitchTest, ThumbTakesItsColoursOnlyFromTheTheme) {
  TalvorSwitch control;
  StyleSwitch(&control);
  control.resize(44, 30);
  // Setting the thumb colours does not paint them: the layer stays transparent until a theme call
  // picks one.
  EXPECT_EQ(control.knobLayer().background.alpha(), 0);
  control.setDarkTheme(true);
  EXPECT_EQ(control.knobLayer().background, kFontDark);
  // Off: the track shows the theme's background right of the thumb.
  EXPECT_EQ(Pixel(Render(&control), 32, 15), kDark);
  control.setDarkTheme(false);
  EXPECT_EQ(control.knobLayer().background, kFontLight);
  EXPECT_EQ(Pixel(Render(&control), 32, 15), kLight);
  // x 14 is inside the 20 wide thumb whether it stands at 4 or at 6, while the x 32 used above is
  // past its right edge and still on the track, which ends at 36.
  EXPECT_EQ(Pixel(Render(&control), 14, 15), kFontLight);
}

}  // namespace
