#ifndef UI_TALVORWINDOW_H_
#define UI_TALVORWINDOW_H_

#include <QWidget>

#include "ui/TalvorColor.h"
#include "ui/TalvorThemed.h"

// A top-level window whose background follows the theme.
class TalvorWindow : public QWidget, public TalvorThemed {
  Q_OBJECT
  Q_PROPERTY(bool darkTheme READ darkTheme WRITE setDarkTheme)
  Q_PROPERTY(QColor darkBackgroundColor READ darkBackgroundColor WRITE setDarkBackgroundColor)
  Q_PROPERTY(QColor lightBackgroundColor READ lightBackgroundColor WRITE setLightBackgroundColor)

 public:
  // Created borderless first; `flags` are applied afterwards, so a titled
  // window shows its title bar.
  explicit TalvorWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
  ~TalvorWindow() override;

  bool darkTheme() const override { return dark_theme_; }
  // Stores the flag and sets the window's background to the theme's colour.
  void setDarkTheme(bool dark_theme) override;

  QColor darkBackgroundColor() const { return dark_background_color_.color(); }
  void setDarkBackgroundColor(const QColor& color);
  QColor lightBackgroundColor() const { return light_background_color_.color(); }
  void setLightBackgroundColor(const QColor& color);

  // Installs `view` (which the window then owns) to fill the window.
  void setContentView(QWidget* view);
  QWidget* contentView() const { return content_view_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void ApplyBackground();

  bool dark_theme_ = false;
  TalvorColor dark_background_color_;
  TalvorColor light_background_color_;
  QWidget* content_view_ = nullptr;
};

#endif  // UI_TALVORWINDOW_H_
