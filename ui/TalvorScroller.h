/*
 * Declares a scroll bar that keeps its theme, six colours and drag state itself, while range,
 * value and page step stay in QScrollBar. The private helpers reduce both orientations to one
 * dimension, so the painting and mouse code needs few cases of its own.
 */
#ifndef UI_TALVORSCROLLER_H_
#define UI_TALVORSCROLLER_H_

#include <QScrollBar>

#include "ui/TalvorColor.h"
#include "ui/TalvorThemed.h"

// A flat scroll bar: the theme's background, and a knob 4 points in from the
// edge drawn as a rounded rectangle (radius 2) in the theme's thumb colour, or
// its thumb foreground colour while dragged. It is as wide (or, lying, as
// high) as the knob plus 8.
class TalvorScroller : public QScrollBar, public TalvorThemed {
  Q_OBJECT
  Q_PROPERTY(bool darkTheme READ darkTheme WRITE setDarkTheme)
  Q_PROPERTY(QColor darkBackgroundColor READ darkBackgroundColor WRITE setDarkBackgroundColor)
  Q_PROPERTY(QColor darkThumbColor READ darkThumbColor WRITE setDarkThumbColor)
  Q_PROPERTY(QColor darkThumbForegroundColor READ darkThumbForegroundColor WRITE
                 setDarkThumbForegroundColor)
  Q_PROPERTY(QColor lightBackgroundColor READ lightBackgroundColor WRITE setLightBackgroundColor)
  Q_PROPERTY(QColor lightThumbColor READ lightThumbColor WRITE setLightThumbColor)
  Q_PROPERTY(QColor lightThumbForegroundColor READ lightThumbForegroundColor WRITE
                 setLightThumbForegroundColor)

 public:
  // Across the bar, 4 + 6 + 4 gives the thickness of 14 in sizeHint().
  static constexpr int kKnobWidth = 6;
  static constexpr int kKnobInset = 4;
  // Keeps the knob large enough to grab when the range is long compared with the page step.
  static constexpr int kMinimumKnobLength = 20;

  explicit TalvorScroller(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);

  bool darkTheme() const override { return dark_theme_; }
  void setDarkTheme(bool dark_theme) override;
  // Turns the dark theme on and enables the bar, whatever was set before.
  void awakeFromUi() override;
  QSize sizeHint() const override;
  // The knob in the scroller's coordinates.
  QRectF knobRect() const;
  // True from a press on the knob until the release; a press beside the knob leaves it false.
  bool isDragging() const { return dragging_; }

  QColor darkBackgroundColor() const { return dark_background_color_.color(); }
  void setDarkBackgroundColor(const QColor& c) { Store(dark_background_color_, c); }
  QColor darkThumbColor() const { return dark_thumb_color_.color(); }
  void setDarkThumbColor(const QColor& c) { Store(dark_thumb_color_, c); }
  QColor darkThumbForegroundColor() const { return dark_thumb_foreground_color_.color(); }
  void setDarkThumbForegroundColor(const QColor& c) { Store(dark_thumb_foreground_color_, c); }
  QColor lightBackgroundColor() const { return light_background_color_.color(); }
  void setLightBackgroundColor(const QColor& c) { Store(light_background_color_, c); }
  QColor lightThumbColor() const { return light_thumb_color_.color(); }
  void setLightThumbColor(const QColor& c) { Store(light_thumb_color_, c); }
  QColor lightThumbForegroundColor() const { return light_thumb_foreground_color_.color(); }
  void setLightThumbForegroundColor(const QColor& c) { Store(light_thumb_foreground_color_, c); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Sets one of the colour members below and repaints; a colour set directly would not show until
  // the next repaint.
  void Store(TalvorColor& slot, const QColor& color);
  // The coordinate in the scrolling direction: y for a vertical bar, x for a lying one. Length()
  // is the widget's size in that same direction.
  double Along(const QPointF& point) const;
  double Length() const;
  double KnobLength() const;

  bool dark_theme_ = false;
  bool dragging_ = false;
  // Distance from the knob's leading edge to the pointer at the press. Subtracting it during the
  // drag keeps the grabbed point under the pointer; it has a meaning only while dragging_ is set.
  double drag_offset_ = 0;
  TalvorColor dark_background_color_;
  TalvorColor dark_thumb_color_;
  TalvorColor dark_thumb_foreground_color_;
  TalvorColor light_background_color_;
  TalvorColor light_thumb_color_;
  TalvorColor light_thumb_foreground_color_;
};

#endif  // UI_TALVORSCROLLER_H_
