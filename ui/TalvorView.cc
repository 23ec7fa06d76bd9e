/*
 * Fills its whole area with one of two stored colours, chosen by the dark theme flag at paint
 * time, so the setters only store a value and schedule a repaint.
 */
#include "ui/TalvorView.h"

#include <QPainter>

#include "ui/TalvorUI.h"

TalvorView::TalvorView(QWidget* parent) : QWidget(parent) {
  initiate();
}

bool TalvorView::initiate() {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  return true;
}

void TalvorView::setDarkTheme(bool dark_theme) {
  dark_theme_ = dark_theme;
  update();
}

void TalvorView::setDarkBackgroundColor(const QColor& color) {
  dark_background_color_.Set(color);
  update();
}

void TalvorView::setLightBackgroundColor(const QColor& color) {
  light_background_color_.Set(color);
  update();
}

void TalvorView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(),
                   ThemeColor(dark_theme_, dark_background_color_, light_background_color_));
}

void TalvorView::mousePressEvent(QMouseEvent* event) {
  TalvorUI::dropFirstResponder();
  // QWidget's handler ignores the event, so the press goes on to the parent.
  QWidget::mousePressEvent(event);
}
