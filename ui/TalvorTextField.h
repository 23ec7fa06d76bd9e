#ifndef UI_TALVORTEXTFIELD_H_
#define UI_TALVORTEXTFIELD_H_

#include <QLineEdit>

#include "ui/TalvorColor.h"
#include "ui/TalvorTextFieldCell.h"
#include "ui/TalvorThemed.h"

// The kit's single-line input, edited with Qt's own line editing. It draws a
// rounded (radius 4), bordered box in the theme's colours, its text in
// "Lucida Grande" 14 starting 10 points in; the text is the theme's font
// colour, the cell's font colour while focused, and the theme's disabled
// font colour while disabled. Focusing it puts the caret after the last
// character, selecting nothing, also when the focus comes from a click.
//
// The cell's colours are set on the field: cellDarkFontColor and
// cellLightFontColor for the edited text and caret, and the four selected
// colours.
class TalvorTextField : public QLineEdit, public TalvorThemed {
  Q_OBJECT
  Q_PROPERTY(bool darkTheme READ darkTheme WRITE setDarkTheme)
  Q_PROPERTY(QColor darkBackgroundColor READ darkBackgroundColor WRITE setDarkBackgroundColor)
  Q_PROPERTY(QColor darkBorderColor READ darkBorderColor WRITE setDarkBorderColor)
  Q_PROPERTY(QColor darkFontColor READ darkFontColor WRITE setDarkFontColor)
  Q_PROPERTY(QColor lightBackgroundColor READ lightBackgroundColor WRITE setLightBackgroundColor)
  Q_PROPERTY(QColor lightBorderColor READ lightBorderColor WRITE setLightBorderColor)
  Q_PROPERTY(QColor lightFontColor READ lightFontColor WRITE setLightFontColor)
  Q_PROPERTY(QColor disableDarkFontColor READ disableDarkFontColor WRITE setDisableDarkFontColor)
  Q_PROPERTY(QColor disableLightFontColor READ disableLightFontColor WRITE setDisableLightFontColor)
  Q_PROPERTY(QColor cellDarkFontColor READ cellDarkFontColor WRITE setCellDarkFontColor)
  Q_PROPERTY(QColor cellLightFontColor READ cellLightFontColor WRITE setCellLightFontColor)
  Q_PROPERTY(QColor darkSelectedFontColor READ darkSelectedFontColor WRITE setDarkSelectedFontColor)
  Q_PROPERTY(QColor darkSelectedBackgroundColor READ darkSelectedBackgroundColor WRITE
                 setDarkSelectedBackgroundColor)
  Q_PROPERTY(
      QColor lightSelectedFontColor READ lightSelectedFontColor WRITE setLightSelectedFontColor)
  Q_PROPERTY(QColor lightSelectedBackgroundColor READ lightSelectedBackgroundColor WRITE
                 setLightSelectedBackgroundColor)

 public:
  static constexpr int kFontSize = 14;
  static constexpr double kCornerRadius = 4;
  static constexpr double kBorderWidth = 1;

  explicit TalvorTextField(QWidget* parent = nullptr);

  bool darkTheme() const override { return dark_theme_; }
  // Also tells the cell.
  void setDarkTheme(bool dark_theme) override;
  void awakeFromUi() override;
  TalvorTextFieldCell* cell() { return &cell_; }
  // The colour the text is drawn in now.
  QColor shownFontColor() const;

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
  QColor disableDarkFontColor() const { return disable_dark_font_color_.color(); }
  void setDisableDarkFontColor(const QColor& c) { Store(disable_dark_font_color_, c); }
  QColor disableLightFontColor() const { return disable_light_font_color_.color(); }
  void setDisableLightFontColor(const QColor& c) { Store(disable_light_font_color_, c); }

  QColor cellDarkFontColor() const { return cell_.darkFontColor(); }
  void setCellDarkFontColor(const QColor& c);
  QColor cellLightFontColor() const { return cell_.lightFontColor(); }
  void setCellLightFontColor(const QColor& c);
  QColor darkSelectedFontColor() const { return cell_.darkSelectedFontColor(); }
  void setDarkSelectedFontColor(const QColor& c);
  QColor darkSelectedBackgroundColor() const { return cell_.darkSelectedBackgroundColor(); }
  void setDarkSelectedBackgroundColor(const QColor& c);
  QColor lightSelectedFontColor() const { return cell_.lightSelectedFontColor(); }
  void setLightSelectedFontColor(const QColor& c);
  QColor lightSelectedBackgroundColor() const { return cell_.lightSelectedBackgroundColor(); }
  void setLightSelectedBackgroundColor(const QColor& c);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Store(TalvorColor& slot, const QColor& color);
  void ApplyPalette();
  void MoveCaretToEnd();

  bool dark_theme_ = false;
  // Set when a click gave the focus: the click must not move the caret.
  bool caret_to_end_on_press_ = false;
  TalvorTextFieldCell cell_;
  TalvorColor dark_background_color_;
  TalvorColor dark_border_color_;
  TalvorColor dark_font_color_;
  TalvorColor light_background_color_;
  TalvorColor light_border_color_;
  TalvorColor light_font_color_;
  TalvorColor disable_dark_font_color_;
  TalvorColor disable_light_font_color_;
};

#endif  // UI_TALVORTEXTFIELD_H_
