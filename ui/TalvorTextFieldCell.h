#ifndef UI_TALVORTEXTFIELDCELL_H_
#define UI_TALVORTEXTFIELDCELL_H_

#include <QPalette>
#include <QRect>

#include "ui/TalvorColor.h"

// The editing look of a TalvorTextField: where its text sits, and the colours
// of the text, caret and selection while it is being edited.
class TalvorTextFieldCell {
 public:
  // Where the text is laid out: the bounds' size at origin (8, 6).
  static QRect drawingRectForBounds(const QRect& bounds);

  bool darkTheme() const { return dark_theme_; }
  void setDarkTheme(bool dark_theme) { dark_theme_ = dark_theme; }

  // Sets the editor's text and caret colour to the theme's font colour and
  // its selection to the theme's selected colours, in every colour group.
  void ApplyEditing(QPalette* palette) const;

  QColor darkFontColor() const { return dark_font_color_.color(); }
  void setDarkFontColor(const QColor& c) { dark_font_color_.Set(c); }
  QColor darkSelectedFontColor() const { return dark_selected_font_color_.color(); }
  void setDarkSelectedFontColor(const QColor& c) { dark_selected_font_color_.Set(c); }
  QColor darkSelectedBackgroundColor() const { return dark_selected_background_color_.color(); }
  void setDarkSelectedBackgroundColor(const QColor& c) { dark_selected_background_color_.Set(c); }
  QColor lightFontColor() const { return light_font_color_.color(); }
  void setLightFontColor(const QColor& c) { light_font_color_.Set(c); }
  QColor lightSelectedFontColor() const { return light_selected_font_color_.color(); }
  void setLightSelectedFontColor(const QColor& c) { light_selected_font_color_.Set(c); }
  QColor lightSelectedBackgroundColor() const { return light_selected_background_color_.color(); }
  void setLightSelectedBackgroundColor(const QColor& c) { light_selected_background_color_.Set(c); }

 private:
  bool dark_theme_ = false;
  TalvorColor dark_font_color_;
  TalvorColor dark_selected_font_color_;
  TalvorColor dark_selected_background_color_;
  TalvorColor light_font_color_;
  TalvorColor light_selected_font_color_;
  TalvorColor light_selected_background_color_;
};

#endif  // UI_TALVORTEXTFIELDCELL_H_
