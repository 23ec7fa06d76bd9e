#ifndef UI_TALVORPOPUPWINDOW_H_
#define UI_TALVORPOPUPWINDOW_H_

#include <QWidget>

#include "ui/TalvorColor.h"
#include "ui/TalvorThemed.h"

// A borderless, shadowless window with rounded corners (radius 4, cut out of
// the window, so they need no compositor), for drop-down lists. It stays above its parent's window
// and does not close itself: TalvorUI's monitors and its owner do that.
class TalvorPopupWindow : public QWidget, public TalvorThemed {
  Q_OBJECT
  Q_PROPERTY(bool darkTheme READ darkTheme WRITE setDarkTheme)
  Q_PROPERTY(QColor darkBackgroundColor READ darkBackgroundColor WRITE setDarkBackgroundColor)
  Q_PROPERTY(QColor lightBackgroundColor READ lightBackgroundColor WRITE setLightBackgroundColor)

 public:
  static constexpr double kCornerRadius = 4;

  explicit TalvorPopupWindow(QWidget* parent = nullptr);
  ~TalvorPopupWindow() override;

  bool darkTheme() const override { return dark_theme_; }
  void setDarkTheme(bool dark_theme) override;

  QColor darkBackgroundColor() const { return dark_background_color_.color(); }
  void setDarkBackgroundColor(const QColor& color);
  QColor lightBackgroundColor() const { return light_background_color_.color(); }
  void setLightBackgroundColor(const QColor& color);

  // Installs `view` (which the window then owns) to fill the window.
  void setContentView(QWidget* view);
  QWidget* contentView() const { return content_view_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool dark_theme_ = false;
  TalvorColor dark_background_color_;
  TalvorColor light_background_color_;
  QWidget* content_view_ = nullptr;
};

#endif  // UI_TALVORPOPUPWINDOW_H_
