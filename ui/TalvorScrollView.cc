/*
 * Builds the scroll area from its own viewport and bars and keeps their theme in step. The
 * background lives in the palette, so each change of theme or background colour goes through
 * ApplyBackground().
 */
#include "ui/TalvorScrollView.h"

#include "ui/TalvorClipView.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorScroller.h"

TalvorScrollView::TalvorScrollView(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  clip_view_ = new TalvorClipView;
  setViewport(clip_view_);
  vertical_ = new TalvorScroller(Qt::Vertical);
  horizontal_ = new TalvorScroller(Qt::Horizontal);
  setVerticalScrollBar(vertical_);
  setHorizontalScrollBar(horizontal_);
  ApplyBackground();
}

void TalvorScrollView::setDarkTheme(bool dark_theme) {
  dark_theme_ = dark_theme;
  ApplyBackground();
  for (TalvorLabel* label : findChildren<TalvorLabel*>(Qt::FindDirectChildrenOnly)) {
    // Only plain labels are told: an instance of a subclass with its own meta-object is passed
    // over.
    if (label->metaObject() == &TalvorLabel::staticMetaObject)
      label->setDarkTheme(dark_theme);
  }
  clip_view_->setDarkTheme(dark_theme);
  vertical_->setDarkTheme(dark_theme);
  horizontal_->setDarkTheme(dark_theme);
}

void TalvorScrollView::setDarkBackgroundColor(const QColor& color) {
  dark_background_color_.Set(color);
  ApplyBackground();
}

void TalvorScrollView::setLightBackgroundColor(const QColor& color) {
  light_background_color_.Set(color);
  ApplyBackground();
}

void TalvorScrollView::ApplyBackground() {
  // Starts from the current palette so that the other colour roles stay as they are.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window,
                   ThemeColor(dark_theme_, dark_background_color_, light_background_color_));
  setPalette(palette);
}
