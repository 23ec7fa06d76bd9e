/*
 * Supplies the text offset and the editing colours that the text field copies into its palette.
 */
#include "ui/TalvorTextFieldCell.h"

QRect TalvorTextFieldCell::drawingRectForBounds(const QRect& bounds) {
  // The origin of the bounds is ignored: 100 x 30 at any position gives (8, 6), 100 x 30.
  return QRect(QPoint(8, 6), bounds.size());
}

void TalvorTextFieldCell::ApplyEditing(QPalette* palette) const {
  const QColor font = ThemeColor(dark_theme_, dark_font_color_, light_font_color_);
  const QColor selected_font =
      ThemeColor(dark_theme_, dark_selected_font_color_, light_selected_font_color_);
  const QColor selected_background =
      ThemeColor(dark_theme_, dark_selected_background_color_, light_selected_background_color_);
  // The Disabled group is left alone; the field sets that text colour itself.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette->setColor(group, QPalette::Text, font);
    palette->setColor(group, QPalette::HighlightedText, selected_font);
    palette->setColor(group, QPalette::Highlight, selected_background);
  }
}
