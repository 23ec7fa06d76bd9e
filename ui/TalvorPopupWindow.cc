#include "ui/TalvorPopupWindow.h"

#include <QPainter>
#include <QPainterPath>

TalvorPopupWindow::TalvorPopupWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint |
                 Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

TalvorPopupWindow::~TalvorPopupWindow() = default;

void TalvorPopupWindow::setDarkTheme(bool dark_theme) {
  dark_theme_ = dark_theme;
  update();
}

void TalvorPopupWindow::setDarkBackgroundColor(const QColor& color) {
  dark_background_color_.Set(color);
  update();
}

void TalvorPopupWindow::setLightBackgroundColor(const QColor& color) {
  light_background_color_.Set(color);
  update();
}

void TalvorPopupWindow::setContentView(QWidget* view) {
  delete content_view_;
  content_view_ = view;
  view->setParent(this);
  view->setGeometry(rect());
  view->show();
}

void TalvorPopupWindow::resizeEvent(QResizeEvent*) {
  if (content_view_)
    content_view_->setGeometry(rect());
}

void TalvorPopupWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.fillPath(shape, ThemeColor(dark_theme_, dark_background_color_, light_background_color_));
}
