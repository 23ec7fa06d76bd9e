/*
 * Holds the text, state and colours of a push button whose painting and mouse handling are in the
 * matching source file. Colours come in three groups: one for the on look, which is the same in
 * both themes, a dark and light pair for the normal look, and a font pair for the disabled look.
 * Each setter repaints, so properties may be set in any order.
 */
#ifndef UI_TALVORBUTTON_H_
#define UI_TALVORBUTTON_H_

#include "ui/TalvorColor.h"
#include "ui/TalvorControl.h"

// A text button with rounded corners and an on look that its owner sets; a
// click never changes `state`. Releasing the mouse sends the action when the
// button is enabled, wherever the pointer is then.
class TalvorButton : public TalvorControl {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(bool state READ state WRITE setState)
  Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
  Q_PROPERTY(QColor onBackgroundColor READ onBackgroundColor WRITE setOnBackgroundColor)
  Q_PROPERTY(QColor onBorderColor READ onBorderColor WRITE setOnBorderColor)
  Q_PROPERTY(QColor onFontColor READ onFontColor WRITE setOnFontColor)
  Q_PROPERTY(QColor darkBackgroundColor READ darkBackgroundColor WRITE setDarkBackgroundColor)
  Q_PROPERTY(QColor darkBorderColor READ darkBorderColor WRITE setDarkBorderColor)
  Q_PROPERTY(QColor darkFontColor READ darkFontColor WRITE setDarkFontColor)
  Q_PROPERTY(QColor lightBackgroundColor READ lightBackgroundColor WRITE setLightBackgroundColor)
  Q_PROPERTY(QColor lightBorderColor READ lightBorderColor WRITE setLightBorderColor)
  Q_PROPERTY(QColor lightFontColor READ lightFontColor WRITE setLightFontColor)
  Q_PROPERTY(QColor disableDarkFontColor READ disableDarkFontColor WRITE setDisableDarkFontColor)
  Q_PROPERTY(QColor disableLightFontColor READ disableLightFontColor WRITE setDisableLightFontColor)

 public:
  // Used for measuring, shortening and drawing alike, so a change here also moves the text box.
  static constexpr int kFontSize = 14;
  // The text box leaves this much on each side.
  static constexpr int kTextInset = 16;

  explicit TalvorButton(QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  // Affects the look only: a release sends the action whether this is on or off.
  bool state() const { return state_; }
  void setState(bool state);
  // Used for both axes of the corner; 0 gives square corners.
  double cornerRadius() const { return corner_radius_; }
  void setCornerRadius(double radius);

  // The rectangle the text is drawn in, and the text as drawn there.
  QRectF textBox() const;
  // Equal to text() when that fits, otherwise cut at the right with an ellipsis. A button 100 wide
  // leaves 100 - 2 * 16 = 68 for it.
  QString shownText() const;

  // Visible only while the button is both on and enabled.
  QColor onBackgroundColor() const { return on_background_color_.color(); }
  void setOnBackgroundColor(const QColor& c) { Store(on_background_color_, c); }
  QColor onBorderColor() const { return on_border_color_.color(); }
  void setOnBorderColor(const QColor& c) { Store(on_border_color_, c); }
  QColor onFontColor() const { return on_font_color_.color(); }
  void setOnFontColor(const QColor& c) { Store(on_font_color_, c); }
  // Visible in the dark theme while the button is off or disabled; a change made while it is on
  // shows once it is turned off.
  QColor darkBackgroundColor() const { return dark_background_color_.color(); }
  void setDarkBackgroundColor(const QColor& c) { Store(dark_background_color_, c); }
  QColor darkBorderColor() const { return dark_border_color_.color(); }
  void setDarkBorderColor(const QColor& c) { Store(dark_border_color_, c); }
  QColor darkFontColor() const { return dark_font_color_.color(); }
  void setDarkFontColor(const QColor& c) { Store(dark_font_color_, c); }
  QColor lightBackgroundColor() const { return light_background_color_.color(); }
  void setLightBackgroundColor(const QColor& c) { Store(light_background_color_, c); }
  QColor lightBorderColor() const { return light_border_color_.color(); }
  void setLightBorderColor(const QColor& c) { Store(light_border_color_, c); }
  QColor lightFontColor() const { return light_font_color_.color(); }
  void setLightFontColor(const QColor& c) { Store(light_font_color_, c); }
  // The disabled look has font colours only; the background behind them is the theme's normal one.
  QColor disableDarkFontColor() const { return disable_dark_font_color_.color(); }
  void setDisableDarkFontColor(const QColor& c) { Store(disable_dark_font_color_, c); }
  QColor disableLightFontColor() const { return disable_light_font_color_.color(); }
  void setDisableLightFontColor(const QColor& c) { Store(disable_light_font_color_, c); }

  // Code that wants the light theme or a disabled button must set it after this call.
  void awakeFromUi() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // Sends nothing when no action is set, but still accepts the event.
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Takes the field by reference so that one function serves every colour setter; a new setter
  // should use it too, or its change would not show until the next repaint.
  void Store(TalvorColor& slot, const QColor& color);

  // The full text; the shortened form is worked out anew for each drawing and never stored here.
  QString text_;
  bool state_ = false;
  double corner_radius_ = 0;
  TalvorColor on_background_color_;
  TalvorColor on_border_color_;
  TalvorColor on_font_color_;
  TalvorColor dark_background_color_;
  TalvorColor dark_border_color_;
  TalvorColor dark_font_color_;
  TalvorColor light_background_color_;
  TalvorColor light_border_color_;
  TalvorColor light_font_color_;
  TalvorColor disable_dark_font_color_;
  TalvorColor disable_light_font_color_;
};

#endif  // UI_TALVORBUTTON_H_
