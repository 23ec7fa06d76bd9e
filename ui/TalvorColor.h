#ifndef UI_TALVORCOLOR_H_
#define UI_TALVORCOLOR_H_

#include <QColor>

// One colour slot of a kit control. The colour is kept as four doubles, and a
// slot that was never set stays (0, 0, 0, 0): fully transparent. The kit has no
// default colours; every colour comes from the instance's configuration.
struct TalvorColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 0;

  void Set(const QColor& color) {
    const QColor rgb = color.toRgb();
    red = rgb.redF();
    green = rgb.greenF();
    blue = rgb.blueF();
    alpha = rgb.alphaF();
  }
  QColor color() const {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue), static_cast<float>(alpha));
  }
};

// Picks the slot of the current theme.
inline QColor ThemeColor(bool dark_theme, const TalvorColor& dark, const TalvorColor& light) {
  return dark_theme ? dark.color() : light.color();
}

#endif  // UI_TALVORCOLOR_H_
