/*
 * Keeps one content widget stretched over a frameless tool window with rounded corners. A resize
 * refits the content and rebuilds the mask; painting fills the whole rectangle in the theme's
 * colour and the mask trims it.
 */
#include "ui/TalvorPopupWindow.h"

#include <QPainter>
#include <QPainterPath>

TalvorPopupWindow::TalvorPopupWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
  // This replaces all the flags given to the base class, so Qt::Tool and the frameless hint are
  // named again.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint |
                 Qt::WindowStaysOnTopHint);
  // The rounded corners are cut out of the window itself: a clear
  // background would need a compositor, and without one shows black.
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
  // The old view goes first, so `view` must be neither null nor the view already installed.
  delete content_view_;
  content_view_ = view;
  view->setParent(this);
  view->setGeometry(rect());
  // Reparenting hides a widget, so it has to be shown again.
  view->show();
}

void TalvorPopupWindow::resizeEvent(QResizeEvent*) {
  if (content_view_)
    content_view_->setGeometry(rect());
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void TalvorPopupWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(),
                   ThemeColor(dark_theme_, dark_background_color_, light_background_color_));
}
