/*
 * Paints the button and turns a mouse release into its action. Setters store a value and ask for a
 * repaint; paintEvent then picks the colours from the enabled flag, state and theme, and draws the
 * text that shownText has fitted into textBox.
 */
#include "ui/TalvorButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/TalvorUI.h"

TalvorButton::TalvorButton(QWidget* parent) : TalvorControl(parent) {}

void TalvorButton::setText(const QString& text) {
  text_ = text;
  update();
}

void TalvorButton::setState(bool state) {
  state_ = state;
  update();
}

void TalvorButton::setCornerRadius(double radius) {
  corner_radius_ = radius;
  update();
}

void TalvorButton::Store(TalvorColor& slot, const QColor& color) {
  slot.Set(color);
  update();
}

// Replaces whatever theme and enabled flag were set before the call.
void TalvorButton::awakeFromUi() {
  setDarkTheme(true);
  setEnabled(true);
}

QRectF TalvorButton::textBox() const {
  const double text_height = QFontMetricsF(TalvorUI::font(kFontSize, true)).height();
  // Centres one line of text: height 40 and text height 17 give an inset of 11.5 and a box 17
  // high. For a button lower than its text the inset turns negative and the box reaches beyond the
  // widget.
  const double inset = (height() - text_height) / 2;
  return QRectF(kTextInset, inset, width() - 2 * kTextInset, height() - 2 * inset);
}

QString TalvorButton::shownText() const {
  // Must be the font that paintEvent draws with, or the cut would not match the width.
  const QFontMetricsF metrics(TalvorUI::font(kFontSize, true));
  return metrics.elidedText(text_, Qt::ElideRight, textBox().width());
}

void TalvorButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Disabled buttons show the theme's colours whatever their state. The
  // border colour is kept but, at border width 0, not drawn.
  const bool on = state_ && isEnabled();
  const QColor background =
      on ? on_background_color_.color()
         : ThemeColor(dark_theme_, dark_background_color_, light_background_color_);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), corner_radius_, corner_radius_);
  painter.fillPath(shape, background);

  QColor font_color;
  if (!isEnabled())
    font_color = ThemeColor(dark_theme_, disable_dark_font_color_, disable_light_font_color_);
  else if (state_)
    font_color = on_font_color_.color();
  else
    font_color = ThemeColor(dark_theme_, dark_font_color_, light_font_color_);
  painter.setPen(font_color);
  painter.setFont(TalvorUI::font(kFontSize, true));
  painter.drawText(textBox(), Qt::AlignCenter | Qt::TextSingleLine, shownText());
}

void TalvorButton::mousePressEvent(QMouseEvent* event) {
  TalvorUI::dropFirstResponder();
  // In Qt the widget that accepts the press also receives the release, even outside its bounds.
  event->accept();
}

void TalvorButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (isEnabled() && hasAction())
    SendAction();
}
