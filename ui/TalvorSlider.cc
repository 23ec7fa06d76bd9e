/*
 * Maps between pointer position and value, and leaves drawing and colour storage to the cell. A
 * press marks the slider as down and tracks the pointer, moves track it only while that mark is
 * set, and release clears it. knobRect() and TrackTo() are inverse calculations on the same track,
 * so a change to one needs a matching change in the other.
 */
#include "ui/TalvorSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/TalvorUI.h"

TalvorSlider::TalvorSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setFocusPolicy(Qt::NoFocus);
}

void TalvorSlider::setDarkTheme(bool) {
  update();
}

void TalvorSlider::awakeFromUi() {
  cell_.setDarkTheme(true);
  setDarkTheme(true);
}

double TalvorSlider::fraction() const {
  // Avoids dividing by zero; with an empty range the knob rests at the left end.
  if (maximum() <= minimum())
    return 0;
  return static_cast<double>(value() - minimum()) / (maximum() - minimum());
}

QRectF TalvorSlider::barRect() const {
  return QRectF(0, (height() - kBarHeight) / 2, width(), kBarHeight);
}

QRectF TalvorSlider::knobRect() const {
  const QRectF track = cell_.trackRect(barRect(), size());
  // In a slider 128 wide the track runs from 4 to 124 and the knob travels 100, so fraction 0.5
  // puts its left edge at 54.
  const double travel = std::max(0.0, track.width() - TalvorSliderCell::kKnobSize);
  return QRectF(track.x() + fraction() * travel, (height() - TalvorSliderCell::kKnobSize) / 2,
                TalvorSliderCell::kKnobSize, TalvorSliderCell::kKnobSize);
}

void TalvorSlider::setForegroundColor(const QColor& c) {
  cell_.setForegroundColor(c);
  update();
}

void TalvorSlider::setDarkBackgroundColor(const QColor& c) {
  cell_.setDarkBackgroundColor(c);
  update();
}

void TalvorSlider::setDarkThumbColor(const QColor& c) {
  cell_.setDarkThumbColor(c);
  update();
}

void TalvorSlider::setDarkThumbBorderColor(const QColor& c) {
  cell_.setDarkThumbBorderColor(c);
  update();
}

void TalvorSlider::setLightBackgroundColor(const QColor& c) {
  cell_.setLightBackgroundColor(c);
  update();
}

void TalvorSlider::setLightThumbColor(const QColor& c) {
  cell_.setLightThumbColor(c);
  update();
}

void TalvorSlider::setLightThumbBorderColor(const QColor& c) {
  cell_.setLightThumbBorderColor(c);
  update();
}

void TalvorSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  cell_.drawBarInside(painter, barRect(), size(), fraction());
  // Must follow the bar: the knob lies over it, and drawKnob() leaves antialiasing on in the
  // painter.
  cell_.drawKnob(painter, knobRect(), size());
}

// The knob's centre follows the pointer.
void TalvorSlider::TrackTo(double x) {
  const QRectF track = cell_.trackRect(barRect(), size());
  const double travel = track.width() - TalvorSliderCell::kKnobSize;
  // In a slider 128 wide, a pointer at 64 gives (64 - 4 - 10) / 100 = 0.5. A slider with no travel
  // counts as 0 and takes the minimum.
  const double at = travel > 0 ? (x - track.x() - TalvorSliderCell::kKnobSize / 2) / travel : 0;
  const int next =
      minimum() + static_cast<int>(std::lround(std::clamp(at, 0.0, 1.0) * (maximum() - minimum())));
  // Pointer moves that round to the present value send no action.
  if (next == value())
    return;
  setSliderPosition(next);
  TalvorUI::sendAction(action_, target_, this);
}

void TalvorSlider::mousePressEvent(QMouseEvent* event) {
  event->accept();
  TalvorUI::dropFirstResponder();
  setSliderDown(true);
  TrackTo(event->position().x());
}

void TalvorSlider::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (isSliderDown())
    TrackTo(event->position().x());
}

void TalvorSlider::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  setSliderDown(false);
}

// Scrolling a page must not change the volume by accident.
void TalvorSlider::wheelEvent(QWheelEvent* event) {
  event->ignore();
}
