#ifndef UI_TALVORSCROLLVIEW_H_
#define UI_TALVORSCROLLVIEW_H_

#include <QScrollArea>

#include "ui/TalvorColor.h"
#include "ui/TalvorThemed.h"

class TalvorClipView;
class TalvorScroller;

// A frameless scroll area with the theme's background, a TalvorClipView as
// viewport and TalvorScrollers as bars. setDarkTheme() passes the theme to
// its direct TalvorLabel children and to its own viewport and scrollers.
class TalvorScrollView : public QScrollArea, public TalvorThemed {
  Q_OBJECT
  Q_PROPERTY(bool darkTheme READ darkTheme WRITE setDarkTheme)
  Q_PROPERTY(QColor darkBackgroundColor READ darkBackgroundColor WRITE setDarkBackgroundColor)
  Q_PROPERTY(QColor lightBackgroundColor READ lightBackgroundColor WRITE setLightBackgroundColor)

 public:
  explicit TalvorScrollView(QWidget* parent = nullptr);

  bool darkTheme() const override { return dark_theme_; }
  void setDarkTheme(bool dark_theme) override;
  QColor darkBackgroundColor() const { return dark_background_color_.color(); }
  void setDarkBackgroundColor(const QColor& color);
  QColor lightBackgroundColor() const { return light_background_color_.color(); }
  void setLightBackgroundColor(const QColor& color);

  TalvorClipView* clipView() const { return clip_view_; }
  TalvorScroller* verticalScroller() const { return vertical_; }
  TalvorScroller* horizontalScroller() const { return horizontal_; }

 private:
  void ApplyBackground();

  bool dark_theme_ = false;
  TalvorColor dark_background_color_;
  TalvorColor light_background_color_;
  TalvorClipView* clip_view_ = nullptr;
  TalvorScroller* vertical_ = nullptr;
  TalvorScroller* horizontal_ = nullptr;
};

#endif  // UI_TALVORSCROLLVIEW_H_
