#ifndef UI_TALVORSLIDERCELL_H_
#define UI_TALVORSLIDERCELL_H_

#include <QRectF>
#include <QSize>

#include "ui/TalvorColor.h"

class QPainter;

// The drawing of a TalvorSlider: a flat track with a filled part and a round
// 20 x 20 knob. Geometry in the slider's coordinates (Qt), the slider being
// W x H with the bar rectangle's height b:
//   track  (paddingX, H/2 - b/2, W - paddingX - paddingY, b), theme background
//   filled same origin and height, width fraction x track width, foreground
//   knob   20 x 20 at (knob x clamped to [paddingX, W - paddingY], H/2 - 10)
class TalvorSliderCell {
 public:
  static constexpr double kKnobSize = 20;

  TalvorSliderCell();

  bool darkTheme() const { return dark_theme_; }
  void setDarkTheme(bool dark_theme) { dark_theme_ = dark_theme; }
  double paddingX() const { return padding_x_; }
  double paddingY() const { return padding_y_; }

  QRectF trackRect(const QRectF& bar_rect, QSizeF control) const;
  // `fraction` is (value - minimum) / (maximum - minimum).
  QRectF filledRect(const QRectF& bar_rect, QSizeF control, double fraction) const;
  QRectF knobCircle(const QRectF& knob_rect, QSizeF control) const;

  void drawBarInside(QPainter& painter,
                     const QRectF& bar_rect,
                     QSizeF control,
                     double fraction) const;
  void drawKnob(QPainter& painter, const QRectF& knob_rect, QSizeF control) const;

  QColor foregroundColor() const { return foreground_color_.color(); }
  void setForegroundColor(const QColor& c) { foreground_color_.Set(c); }
  QColor darkBackgroundColor() const { return dark_background_color_.color(); }
  void setDarkBackgroundColor(const QColor& c) { dark_background_color_.Set(c); }
  QColor darkThumbColor() const { return dark_thumb_color_.color(); }
  void setDarkThumbColor(const QColor& c) { dark_thumb_color_.Set(c); }
  QColor darkThumbBorderColor() const { return dark_thumb_border_color_.color(); }
  void setDarkThumbBorderColor(const QColor& c) { dark_thumb_border_color_.Set(c); }
  QColor lightBackgroundColor() const { return light_background_color_.color(); }
  void setLightBackgroundColor(const QColor& c) { light_background_color_.Set(c); }
  QColor lightThumbColor() const { return light_thumb_color_.color(); }
  void setLightThumbColor(const QColor& c) { light_thumb_color_.Set(c); }
  QColor lightThumbBorderColor() const { return light_thumb_border_color_.color(); }
  void setLightThumbBorderColor(const QColor& c) { light_thumb_border_color_.Set(c); }

 private:
  bool dark_theme_ = false;
  double padding_x_ = 0;
  double padding_y_ = 0;
  TalvorColor foreground_color_;
  TalvorColor dark_background_color_;
  TalvorColor dark_thumb_color_;
  TalvorColor dark_thumb_border_color_;
  TalvorColor light_background_color_;
  TalvorColor light_thumb_color_;
  TalvorColor light_thumb_border_color_;
};

#endif  // UI_TALVORSLIDERCELL_H_
