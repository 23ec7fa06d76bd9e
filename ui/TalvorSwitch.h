#ifndef UI_TALVORSWITCH_H_
#define UI_TALVORSWITCH_H_

#include <QVariantAnimation>

#include "ui/TalvorColor.h"
#include "ui/TalvorControl.h"

// One drawn layer of the switch, in the switch's coordinates.
struct TalvorSwitchLayer {
  QRectF frame;
  QColor background;
  QColor border;
  double corner_radius = 0;
  double border_width = 0;
};

// An on/off toggle: a rounded track and a round thumb. A click toggles the
// state, moves the thumb over 0.2 s and sends the action; setState() moves it
// at once and sends nothing. The thumb takes its colours only from
// setDarkTheme(), so a switch shows them once it has been told a theme.
//
// Geometry (points, Qt coordinates, anchored to the bottom-left corner as
// the original lays it out from there), for a control of 42 x 30 or larger:
// track 30 x 20 at (6, height - 25); thumb 20 x 20 at x 18 when on, x 4 when
// off, same y; both with corner radius 10 and a border of 1. The layers
// follow the control's size: in a smaller control every length (the border
// aside) is scaled by the same factor, min(width / 42, height / 30), so the
// whole switch stays inside it.
class TalvorSwitch : public TalvorControl {
  Q_OBJECT
  Q_PROPERTY(bool state READ state WRITE setState)
  Q_PROPERTY(QColor onBackgroundColor READ onBackgroundColor WRITE setOnBackgroundColor)
  Q_PROPERTY(QColor onBorderColor READ onBorderColor WRITE setOnBorderColor)
  Q_PROPERTY(QColor darkBackgroundColor READ darkBackgroundColor WRITE setDarkBackgroundColor)
  Q_PROPERTY(QColor darkBorderColor READ darkBorderColor WRITE setDarkBorderColor)
  Q_PROPERTY(QColor darkThumbColor READ darkThumbColor WRITE setDarkThumbColor)
  Q_PROPERTY(QColor darkThumbBorderColor READ darkThumbBorderColor WRITE setDarkThumbBorderColor)
  Q_PROPERTY(QColor lightBackgroundColor READ lightBackgroundColor WRITE setLightBackgroundColor)
  Q_PROPERTY(QColor lightBorderColor READ lightBorderColor WRITE setLightBorderColor)
  Q_PROPERTY(QColor lightThumbColor READ lightThumbColor WRITE setLightThumbColor)
  Q_PROPERTY(QColor lightThumbBorderColor READ lightThumbBorderColor WRITE setLightThumbBorderColor)

 public:
  static constexpr int kAnimationMs = 200;
  static constexpr double kThumbOnX = 18;
  static constexpr double kThumbOffX = 4;
  // The control size the geometry above is given for.
  static constexpr double kNaturalWidth = 42;
  static constexpr double kNaturalHeight = 30;

  explicit TalvorSwitch(QWidget* parent = nullptr);
  ~TalvorSwitch() override;

  bool state() const { return state_; }
  void setState(bool state);
  void setDarkTheme(bool dark_theme) override;

  // The layers as drawn now; their frames follow the control's size.
  TalvorSwitchLayer rootLayer() const;
  TalvorSwitchLayer backgroundLayer() const;
  TalvorSwitchLayer knobLayer() const;
  bool isAnimating() const;

  QColor onBackgroundColor() const { return on_background_color_.color(); }
  void setOnBackgroundColor(const QColor& c) { on_background_color_.Set(c); }
  QColor onBorderColor() const { return on_border_color_.color(); }
  void setOnBorderColor(const QColor& c) { on_border_color_.Set(c); }
  QColor darkBackgroundColor() const { return dark_background_color_.color(); }
  void setDarkBackgroundColor(const QColor& c) { dark_background_color_.Set(c); }
  QColor darkBorderColor() const { return dark_border_color_.color(); }
  void setDarkBorderColor(const QColor& c) { dark_border_color_.Set(c); }
  QColor darkThumbColor() const { return dark_thumb_color_.color(); }
  void setDarkThumbColor(const QColor& c) { dark_thumb_color_.Set(c); }
  QColor darkThumbBorderColor() const { return dark_thumb_border_color_.color(); }
  void setDarkThumbBorderColor(const QColor& c) { dark_thumb_border_color_.Set(c); }
  QColor lightBackgroundColor() const { return light_background_color_.color(); }
  void setLightBackgroundColor(const QColor& c) { light_background_color_.Set(c); }
  QColor lightBorderColor() const { return light_border_color_.color(); }
  void setLightBorderColor(const QColor& c) { light_border_color_.Set(c); }
  QColor lightThumbColor() const { return light_thumb_color_.color(); }
  void setLightThumbColor(const QColor& c) { light_thumb_color_.Set(c); }
  QColor lightThumbBorderColor() const { return light_thumb_border_color_.color(); }
  void setLightThumbBorderColor(const QColor& c) { light_thumb_border_color_.Set(c); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TalvorSwitchLayer Placed(const TalvorSwitchLayer& layer) const;
  struct Look {
    QColor track_background;
    QColor track_border;
    double thumb_x = 0;
  };

  bool initiate();
  void destroy();
  // The track colours and thumb position for the current state and theme.
  Look TargetLook() const;
  void Apply(const Look& look);
  void reDraw();

  bool state_ = false;
  // Layer frames are kept with y measured up from the bottom edge, as the
  // original lays them out; the accessors turn them into Qt coordinates.
  TalvorSwitchLayer background_layer_;
  TalvorSwitchLayer knob_layer_;
  QVariantAnimation* animation_ = nullptr;
  Look animation_from_;
  Look animation_to_;

  TalvorColor on_background_color_;
  TalvorColor on_border_color_;
  TalvorColor dark_background_color_;
  TalvorColor dark_border_color_;
  TalvorColor dark_thumb_color_;
  TalvorColor dark_thumb_border_color_;
  TalvorColor light_background_color_;
  TalvorColor light_border_color_;
  TalvorColor light_thumb_color_;
  TalvorColor light_thumb_border_color_;
};

#endif  // UI_TALVORSWITCH_H_
