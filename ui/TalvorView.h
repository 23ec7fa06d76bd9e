#ifndef UI_TALVORVIEW_H_
#define UI_TALVORVIEW_H_

#include <QWidget>

#include "ui/TalvorColor.h"
#include "ui/TalvorThemed.h"

// A plain view that fills itself with the theme's background colour and
// draws nothing else. It grows with its parent in both directions.
class TalvorView : public QWidget, public TalvorThemed {
  Q_OBJECT
  Q_PROPERTY(bool darkTheme READ darkTheme WRITE setDarkTheme)
  Q_PROPERTY(QColor darkBackgroundColor READ darkBackgroundColor WRITE setDarkBackgroundColor)
  Q_PROPERTY(QColor lightBackgroundColor READ lightBackgroundColor WRITE setLightBackgroundColor)

 public:
  explicit TalvorView(QWidget* parent = nullptr);

  bool darkTheme() const override { return dark_theme_; }
  void setDarkTheme(bool dark_theme) override;

  QColor darkBackgroundColor() const { return dark_background_color_.color(); }
  void setDarkBackgroundColor(const QColor& color);
  QColor lightBackgroundColor() const { return light_background_color_.color(); }
  void setLightBackgroundColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool initiate();

  bool dark_theme_ = false;
  TalvorColor dark_background_color_;
  TalvorColor light_background_color_;
};

#endif  // UI_TALVORVIEW_H_
