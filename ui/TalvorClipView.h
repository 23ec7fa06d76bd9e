#ifndef UI_TALVORCLIPVIEW_H_
#define UI_TALVORCLIPVIEW_H_

#include <QWidget>

#include "ui/TalvorColor.h"
#include "ui/TalvorThemed.h"

// The viewport of a TalvorScrollView, filled with the theme's background.
class TalvorClipView : public QWidget, public TalvorThemed {
  Q_OBJECT
  Q_PROPERTY(bool darkTheme READ darkTheme WRITE setDarkTheme)
  Q_PROPERTY(QColor darkBackgroundColor READ darkBackgroundColor WRITE setDarkBackgroundColor)
  Q_PROPERTY(QColor lightBackgroundColor READ lightBackgroundColor WRITE setLightBackgroundColor)

 public:
  explicit TalvorClipView(QWidget* parent = nullptr);

  bool darkTheme() const override { return dark_theme_; }
  void setDarkTheme(bool dark_theme) override;
  QColor darkBackgroundColor() const { return dark_background_color_.color(); }
  void setDarkBackgroundColor(const QColor& color);
  QColor lightBackgroundColor() const { return light_background_color_.color(); }
  void setLightBackgroundColor(const QColor& color);

 private:
  // The scroll area paints its viewport itself; the background goes through
  // the palette.
  void ApplyBackground();

  bool dark_theme_ = false;
  TalvorColor dark_background_color_;
  TalvorColor light_background_color_;
};

#endif  // UI_TALVORCLIPVIEW_H_
