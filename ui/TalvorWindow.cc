/*
 * Keeps the window background in step with the theme through the palette: the theme and colour
 * setters recompute the Window role, which Qt paints because auto-fill is on.
 */
#include "ui/TalvorWindow.h"

#include <QVBoxLayout>

#include "ui/TalvorUI.h"

TalvorWindow::TalvorWindow(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  // Qt::Window is added again so a window with a parent stays top-level whatever flags are passed.
  setWindowFlags(flags | Qt::Window);
  setAutoFillBackground(true);
}

TalvorWindow::~TalvorWindow() = default;

void TalvorWindow::setDarkTheme(bool dark_theme) {
  dark_theme_ = dark_theme;
  ApplyBackground();
}

void TalvorWindow::setDarkBackgroundColor(const QColor& color) {
  dark_background_color_.Set(color);
  ApplyBackground();
}

void TalvorWindow::setLightBackgroundColor(const QColor& color) {
  light_background_color_.Set(color);
  ApplyBackground();
}

void TalvorWindow::ApplyBackground() {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window,
                   ThemeColor(dark_theme_, dark_background_color_, light_background_color_));
  setPalette(palette);
}

void TalvorWindow::setContentView(QWidget* view) {
  // A widget accepts only one layout, so the old one goes first. Deleting a layout does not delete
  // its widgets, hence the separate delete.
  delete layout();
  delete content_view_;
  content_view_ = view;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view);
}

void TalvorWindow::mousePressEvent(QMouseEvent* event) {
  TalvorUI::dropFirstResponder();
  QWidget::mousePressEvent(event);
}
