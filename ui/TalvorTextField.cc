/*
 * Wraps QLineEdit with a themed box and palette. Theme, colour, focus and enabled changes all end
 * in ApplyPalette(), which rebuilds the text colours from the field's slots or, while focused,
 * from the cell. Painting draws the box first and lets QLineEdit draw the text over it. A focus
 * gained by click is handled in two steps, the focus event and then the press, joined by a flag.
 */
#include "ui/TalvorTextField.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/TalvorUI.h"

TalvorTextField::TalvorTextField(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setFont(TalvorUI::font(kFontSize));
  // QLineEdit keeps 2 points of its own before the text: the text starts at
  // x 10, the cell's drawing rectangle plus that.
  const QRect text_rect = TalvorTextFieldCell::drawingRectForBounds(rect());
  // Only the rectangle's x, 8, is used, on both sides.
  setTextMargins(text_rect.x(), 0, text_rect.x(), 0);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  ApplyPalette();
}

void TalvorTextField::setDarkTheme(bool dark_theme) {
  dark_theme_ = dark_theme;
  // The cell keeps its own theme flag, which ApplyEditing() reads, so it must change before the
  // palette is rebuilt.
  cell_.setDarkTheme(dark_theme);
  ApplyPalette();
}

// The field always draws its own background; awaking only turns it dark.
void TalvorTextField::awakeFromUi() {
  setDarkTheme(true);
}

void TalvorTextField::Store(TalvorColor& slot, const QColor& color) {
  slot.Set(color);
  ApplyPalette();
}

void TalvorTextField::setCellDarkFontColor(const QColor& c) {
  cell_.setDarkFontColor(c);
  ApplyPalette();
}

void TalvorTextField::setCellLightFontColor(const QColor& c) {
  cell_.setLightFontColor(c);
  ApplyPalette();
}

void TalvorTextField::setDarkSelectedFontColor(const QColor& c) {
  cell_.setDarkSelectedFontColor(c);
  ApplyPalette();
}

void TalvorTextField::setDarkSelectedBackgroundColor(const QColor& c) {
  cell_.setDarkSelectedBackgroundColor(c);
  ApplyPalette();
}

void TalvorTextField::setLightSelectedFontColor(const QColor& c) {
  cell_.setLightSelectedFontColor(c);
  ApplyPalette();
}

void TalvorTextField::setLightSelectedBackgroundColor(const QColor& c) {
  cell_.setLightSelectedBackgroundColor(c);
  ApplyPalette();
}

QColor TalvorTextField::shownFontColor() const {
  // Disabled is tested before focus, so it wins over the other two looks.
  if (!isEnabled())
    return ThemeColor(dark_theme_, disable_dark_font_color_, disable_light_font_color_);
  if (hasFocus())
    return dark_theme_ ? cell_.darkFontColor() : cell_.lightFontColor();
  return ThemeColor(dark_theme_, dark_font_color_, light_font_color_);
}

void TalvorTextField::ApplyPalette() {
  QPalette palette = this->palette();
  // An opaque base would let QLineEdit paint over the rounded box.
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Window, Qt::transparent);
  if (hasFocus()) {
    cell_.ApplyEditing(&palette);
  } else {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
      palette.setColor(group, QPalette::Text, shownFontColor());
  }
  palette.setColor(QPalette::Disabled, QPalette::Text,
                   ThemeColor(dark_theme_, disable_dark_font_color_, disable_light_font_color_));
  setPalette(palette);
  update();
}

void TalvorTextField::paintEvent(QPaintEvent* event) {
  {
    // The inner scope ends this painter before QLineEdit opens its own on the same widget.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so a border of 1 needs an inset of 0.5 and a path radius of
    // 3.5 to give an outer radius of 4.
    const double half = kBorderWidth / 2;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kCornerRadius - half,
                         kCornerRadius - half);
    painter.fillPath(shape,
                     ThemeColor(dark_theme_, dark_background_color_, light_background_color_));
    painter.strokePath(shape, QPen(ThemeColor(dark_theme_, dark_border_color_, light_border_color_),
                                   kBorderWidth));
  }
  QLineEdit::paintEvent(event);
}

void TalvorTextField::MoveCaretToEnd() {
  deselect();
  setCursorPosition(static_cast<int>(text().size()));
}

void TalvorTextField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  ApplyPalette();
  if (text().isEmpty())
    return;
  // Runs after the base handler, which selects all the text when focus comes by Tab.
  MoveCaretToEnd();
  caret_to_end_on_press_ = event->reason() == Qt::MouseFocusReason;
}

void TalvorTextField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Drops a flag that no press has used, so it cannot affect a later click.
  caret_to_end_on_press_ = false;
  ApplyPalette();
}

void TalvorTextField::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  // The base press has just put the caret under the mouse; this moves it back to the end once, and
  // later clicks place it normally.
  if (caret_to_end_on_press_) {
    caret_to_end_on_press_ = false;
    MoveCaretToEnd();
  }
}

void TalvorTextField::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  // setPalette() itself raises a change event, so reacting to other types here could recurse.
  if (event->type() == QEvent::EnabledChange)
    ApplyPalette();
}
