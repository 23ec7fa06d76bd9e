/*
 * Draws one line of text, cut with an ellipsis when it is too wide, and reports clicks.
 * paintEvent() takes its parts from the shown...() helpers: Fits() governs text and background,
 * while style_ and move_ govern the hover look. Mouse events are kept only when listener_ has a
 * delegate, which then receives the label's tag on release.
 */
#include "ui/TalvorLabel.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/TalvorUI.h"

namespace {

const QString kEllipsis = QStringLiteral("...");

Qt::Alignment QtAlignment(int paragraph_alignment) {
  switch (paragraph_alignment) {
    case TalvorLabel::kParagraphRight:
      return Qt::AlignRight;
    case TalvorLabel::kParagraphCenter:
      return Qt::AlignHCenter;
    default:
      return Qt::AlignLeft;
  }
}

}  // namespace

TalvorLabel::TalvorLabel(QWidget* parent) : TalvorControl(parent) {}

void TalvorLabel::setText(const QString& text) {
  text_ = text;
  update();
}

void TalvorLabel::setStyle(int style) {
  style_ = style;
  update();
}

void TalvorLabel::setTextSize(int size) {
  text_size_ = size;
  update();
}

void TalvorLabel::setTextBold(bool bold) {
  text_bold_ = bold;
  update();
}

void TalvorLabel::setPaddingLeft(int padding) {
  padding_left_ = padding;
  update();
}

// Drops the highlight without waiting for a leave event; TalvorComboboxView::reset() uses this
// before the popup is shown again.
void TalvorLabel::reset() {
  move_ = false;
  update();
}

void TalvorLabel::setBackgroundColor(const QColor& color) {
  Store(background_color_, color);
}

void TalvorLabel::Store(TalvorColor& slot, const QColor& color) {
  slot.Set(color);
  update();
}

void TalvorLabel::SetMove(bool move) {
  move_ = move;
  update();
}

void TalvorLabel::awakeFromUi() {
  setDarkTheme(true);
  setEnabled(true);
}

QFont TalvorLabel::Font() const {
  return TalvorUI::font(text_size_, text_bold_);
}

// The padding is taken off both sides: width 112 with padding 4 leaves 104. The box is as high as
// the font's line, so a height of 30 and a line of 17 give an inset of 6.5.
QRectF TalvorLabel::textBox() const {
  const QFontMetricsF metrics(Font());
  const float inset = (static_cast<float>(height()) - static_cast<float>(metrics.height())) / 2.0f;
  return QRectF(padding_left_, inset, width() - 2.0 * padding_left_, height() - 2.0 * inset);
}

bool TalvorLabel::Fits() const {
  const QFontMetricsF metrics(Font());
  // Rounding down forgives a fraction of a point: in a box 104 wide a text of 104.8 still counts
  // as fitting, one of 105 does not.
  return textBox().width() >= std::floor(metrics.horizontalAdvance(text_));
}

QString TalvorLabel::shownText() const {
  if (Fits())
    return text_;
  const QFontMetricsF metrics(Font());
  // The ellipsis is paid for in advance, so the shortened text and the dots together end
  // kTruncationMargin short of the box.
  const double room = textBox().width() - kTruncationMargin - metrics.horizontalAdvance(kEllipsis);
  return TalvorUI::shortenToWidth(text_, metrics, room) + kEllipsis;
}

QColor TalvorLabel::shownBackground() const {
  // Tested first, so a text that has to be cut gets no background in any style.
  if (!Fits())
    return Qt::transparent;
  if (style_ == kStyleHover && move_)
    return ThemeColor(dark_theme_, dark_move_background_color_, light_move_background_color_);
  if (style_ == kStyleFilled)
    return background_color_.color();
  return Qt::transparent;
}

QColor TalvorLabel::shownFontColor() const {
  // Disabled comes before hover, so a disabled label keeps the other theme's font colour even
  // under the pointer.
  if (!isEnabled())
    return ThemeColor(!dark_theme_, dark_font_color_, light_font_color_);
  if (style_ == kStyleHover && move_)
    return Qt::black;
  return ThemeColor(dark_theme_, dark_font_color_, light_font_color_);
}

// The result is remembered although the method is const, because an unknown alignment keeps the
// last one mapped: after a call with 1 gave centre, a call with 7 gives centre again.
int TalvorLabel::paragraphAlignment() const {
  paragraph_alignment_ = MapAlignment(alignment(), paragraph_alignment_);
  return paragraph_alignment_;
}

int TalvorLabel::MapAlignment(int control_alignment, int current) const {
  // The mapping swaps right and centre; screens are laid out against it.
  switch (control_alignment) {
    case 0:
      return kParagraphLeft;
    case 1:
      return kParagraphCenter;
    case 2:
      return kParagraphRight;
    default:
      return current;
  }
}

void TalvorLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor background = shownBackground();
  // Transparent has alpha 0, so nothing is filled and what lies behind the label stays visible.
  if (background.alpha() > 0) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, background);
  }
  painter.setFont(Font());
  painter.setPen(shownFontColor());
  painter.drawText(textBox(),
                   QtAlignment(paragraphAlignment()) | Qt::AlignVCenter | Qt::TextSingleLine,
                   shownText());
}

void TalvorLabel::enterEvent(QEnterEvent*) {
  SetMove(true);
}

void TalvorLabel::leaveEvent(QEvent*) {
  SetMove(false);
}

void TalvorLabel::mousePressEvent(QMouseEvent* event) {
  TalvorUI::dropFirstResponder();
  // Only a label that reports clicks keeps the press; others let it reach
  // what lies beneath.
  if (listener_ && listener_->delegate())
    event->accept();
  else
    event->ignore();
}

void TalvorLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (listener_ && listener_->delegate()) {
    event->accept();
    // No member is used after this call: in the popup list it can lead to setup(), which retires
    // this very row.
    listener_->delegate()->selected(tag());
    return;
  }
  event->ignore();
}
