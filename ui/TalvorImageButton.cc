/*
 * Paints an image button and tracks the pointer over it. Enter, leave and move events all feed
 * SetMove(), and its flag decides whether paintEvent() fills the rounded background behind the
 * image. Accepting the press brings the release here, which sends the action if one is set.
 */
#include "ui/TalvorImageButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/TalvorUI.h"

TalvorImageButton::TalvorImageButton(QWidget* parent) : TalvorControl(parent) {}

void TalvorImageButton::setDarkImage(const QPixmap& image) {
  dark_image_ = image;
  update();
}

void TalvorImageButton::setLightImage(const QPixmap& image) {
  light_image_ = image;
  update();
}

void TalvorImageButton::setDarkBackgroundColor(const QColor& color) {
  dark_background_color_.Set(color);
  update();
}

void TalvorImageButton::setLightBackgroundColor(const QColor& color) {
  light_background_color_.Set(color);
  update();
}

// Measured up from the bottom edge: a height of 30 gives y = 30 - 3 - 24 = 3, a height of 40 gives
// 13.
QRect TalvorImageButton::imageRect() const {
  return QRect(kImageInset, height() - kImageInset - kImageSize, kImageSize, kImageSize);
}

// Moves arrive in quick succession during a drag, so an unchanged flag returns without a repaint.
void TalvorImageButton::SetMove(bool move) {
  if (move_ == move)
    return;
  move_ = move;
  update();
}

void TalvorImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (move_) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape,
                     ThemeColor(dark_theme_, dark_background_color_, light_background_color_));
  }
  const QPixmap& image = dark_theme_ ? dark_image_ : light_image_;
  if (!image.isNull())
    painter.drawPixmap(imageRect(), image);
}

void TalvorImageButton::enterEvent(QEnterEvent*) {
  SetMove(true);
}

void TalvorImageButton::leaveEvent(QEvent*) {
  SetMove(false);
}

void TalvorImageButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
}

// Qt holds back the leave event while the button is pressed; the pointer
// leaving still takes the highlight away at once.
void TalvorImageButton::mouseMoveEvent(QMouseEvent* event) {
  // Without mouse tracking Qt sends moves only while a button is held, so this covers just the
  // time of a press. Dragging back in restores the highlight.
  SetMove(rect().contains(event->position().toPoint()));
}

void TalvorImageButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (hasAction())
    SendAction();
}
