/*
 * Works out and paints the slider's track, filled part and knob from the sizes passed in, keeping
 * only colours, theme flag and padding. The setters do not repaint, so the owner has to redraw
 * after a change.
 */
#include "ui/TalvorSliderCell.h"

#include <QPainter>
#include <algorithm>

namespace {
constexpr double kPadding = 4.0;
constexpr double kKnobBorderWidth = 1;
}  // namespace

TalvorSliderCell::TalvorSliderCell() : padding_x_(kPadding), padding_y_(kPadding) {}

QRectF TalvorSliderCell::trackRect(const QRectF& bar_rect, QSizeF control) const {
  // Only the height of `bar_rect` counts. A 128 x 24 control with a bar 4 high gives (4, 10, 120,
  // 4); padding_y_ serves as the right margin.
  return QRectF(padding_x_, control.height() / 2 - bar_rect.height() / 2,
                control.width() - padding_x_ - padding_y_, bar_rect.height());
}

QRectF TalvorSliderCell::filledRect(const QRectF& bar_rect, QSizeF control, double fraction) const {
  QRectF filled = trackRect(bar_rect, control);
  filled.setWidth(std::clamp(fraction, 0.0, 1.0) * filled.width());
  return filled;
}

QRectF TalvorSliderCell::knobCircle(const QRectF& knob_rect, QSizeF control) const {
  // The upper limit is applied last and wins in a control too narrow for both, a case std::clamp
  // does not allow.
  const double x = std::min(std::max(knob_rect.x(), padding_x_), control.width() - padding_y_);
  return QRectF(x, control.height() / 2 - kKnobSize / 2, kKnobSize, kKnobSize);
}

void TalvorSliderCell::drawBarInside(QPainter& painter,
                                     const QRectF& bar_rect,
                                     QSizeF control,
                                     double fraction) const {
  painter.fillRect(trackRect(bar_rect, control),
                   ThemeColor(dark_theme_, dark_background_color_, light_background_color_));
  const QRectF filled = filledRect(bar_rect, control, fraction);
  if (filled.width() > 0)
    painter.fillRect(filled, foreground_color_.color());
}

void TalvorSliderCell::drawKnob(QPainter& painter, const QRectF& knob_rect, QSizeF control) const {
  const double half = kKnobBorderWidth / 2;
  // A pen straddles its outline, so pulling the circle in by half the border keeps the whole
  // border inside the 20 x 20 square.
  const QRectF circle = knobCircle(knob_rect, control).adjusted(half, half, -half, -half);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(ThemeColor(dark_theme_, dark_thumb_color_, light_thumb_color_));
  painter.setPen(QPen(ThemeColor(dark_theme_, dark_thumb_border_color_, light_thumb_border_color_),
                      kKnobBorderWidth));
  painter.drawEllipse(circle);
}
