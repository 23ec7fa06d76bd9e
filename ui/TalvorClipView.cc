/*
 * Keeps the palette's window colour in step with the theme: each setter stores its value first and
 * then applies the background again.
 */
#include "ui/TalvorClipView.h"

TalvorClipView::TalvorClipView(QWidget* parent) : QWidget(parent) {
  // Without this, Qt does not fill a child widget with its palette's window colour.
  setAutoFillBackground(true);
  ApplyBackground();
}

void TalvorClipView::setDarkTheme(bool dark_theme) {
  dark_theme_ = dark_theme;
  ApplyBackground();
}

void TalvorClipView::setDarkBackgroundColor(const QColor& color) {
  dark_background_color_.Set(color);
  ApplyBackground();
}

void TalvorClipView::setLightBackgroundColor(const QColor& color) {
  light_background_color_.Set(color);
  ApplyBackground();
}

void TalvorClipView::ApplyBackground() {
  // Edits a copy, so the other palette roles keep their colours.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window,
                   ThemeColor(dark_theme_, dark_background_color_, light_background_color_));
  setPalette(palette);
}
