/*
 * Draws the scroll bar and turns mouse input into scroll positions without the base class's
 * handlers. The geometry is worked out afresh from range, page step, value and widget size, and
 * painting and hit testing both use knobRect(). A press on the knob starts a drag that lasts until
 * release; a press elsewhere scrolls by a page.
 */
#include "ui/TalvorScroller.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kKnobRadius = 2;
}  // namespace

TalvorScroller::TalvorScroller(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

void TalvorScroller::setDarkTheme(bool dark_theme) {
  dark_theme_ = dark_theme;
  update();
}

void TalvorScroller::awakeFromUi() {
  setDarkTheme(true);
  setEnabled(true);
}

void TalvorScroller::Store(TalvorColor& slot, const QColor& color) {
  slot.Set(color);
  update();
}

QSize TalvorScroller::sizeHint() const {
  const int thickness = kKnobWidth + 2 * kKnobInset;
  return orientation() == Qt::Vertical ? QSize(thickness, 100) : QSize(100, thickness);
}

double TalvorScroller::Length() const {
  return orientation() == Qt::Vertical ? height() : width();
}

double TalvorScroller::Along(const QPointF& point) const {
  return orientation() == Qt::Vertical ? point.y() : point.x();
}

// The knob takes the share of the bar that a page takes of the whole content: with a range of 0 to
// 100, a page step of 25 and a bar of 200, that is 25 / 125 of 200, or 40.
double TalvorScroller::KnobLength() const {
  const double range = static_cast<double>(maximum()) - minimum();
  const double length = Length();
  if (range <= 0)
    return length;
  const double visible = pageStep() / (range + pageStep());
  // The bar's length is applied last, so a bar of 15 gets a knob of 15 and not the minimum of 20.
  return std::min(length, std::max<double>(kMinimumKnobLength, visible * length));
}

QRectF TalvorScroller::knobRect() const {
  const double range = static_cast<double>(maximum()) - minimum();
  const double knob = KnobLength();
  // The value spreads over the length the knob leaves free: with that knob of 40, value 50 starts
  // at 0.5 x (200 - 40) = 80.
  const double start = range > 0 ? (value() - minimum()) / range * (Length() - knob) : 0;
  if (orientation() == Qt::Vertical)
    return QRectF(kKnobInset, start, kKnobWidth, knob);
  return QRectF(start, kKnobInset, knob, kKnobWidth);
}

void TalvorScroller::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(),
                   ThemeColor(dark_theme_, dark_background_color_, light_background_color_));
  if (maximum() <= minimum())
    return;
  QPainterPath knob;
  knob.addRoundedRect(knobRect(), kKnobRadius, kKnobRadius);
  painter.fillPath(knob, dragging_
                             ? ThemeColor(dark_theme_, dark_thumb_foreground_color_,
                                          light_thumb_foreground_color_)
                             : ThemeColor(dark_theme_, dark_thumb_color_, light_thumb_color_));
}

void TalvorScroller::mousePressEvent(QMouseEvent* event) {
  event->accept();
  const QRectF knob = knobRect();
  const double at = Along(event->position());
  const double knob_start = orientation() == Qt::Vertical ? knob.top() : knob.left();
  if (knob.contains(event->position())) {
    dragging_ = true;
    drag_offset_ = at - knob_start;
    setSliderDown(true);
    update();
    return;
  }
  triggerAction(at < knob_start ? SliderPageStepSub : SliderPageStepAdd);
}

void TalvorScroller::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!dragging_)
    return;
  const double travel = Length() - KnobLength();
  const double range = static_cast<double>(maximum()) - minimum();
  if (travel <= 0 || range <= 0)
    return;
  // Grabbed 10 in and pulled to 130, the same knob gives (130 - 10) / 160 = 0.75, so 75. Clamping
  // holds it at the ends when the pointer goes past them.
  const double fraction = std::clamp((Along(event->position()) - drag_offset_) / travel, 0.0, 1.0);
  setSliderPosition(minimum() + static_cast<int>(std::lround(fraction * range)));
}

void TalvorScroller::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (!dragging_)
    return;
  dragging_ = false;
  setSliderDown(false);
  update();
}
