/*
 * Draws the closed box and runs its popup list. The popup window and its list are built at the
 * first opening and afterwards only hidden and shown again. The list fetches the entries through
 * listener_ and reports a click back the same way, ending in selected() or closePopupWindow().
 * Theme and entries reach an existing list through setDarkTheme() and setData(), while opend_
 * records the open state and picks the arrow image.
 */
#include "ui/TalvorCombobox.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/TalvorComboboxView.h"
#include "ui/TalvorPopupWindow.h"
#include "ui/TalvorUI.h"

namespace {
const QString kEllipsis = QStringLiteral("...");
}  // namespace

TalvorCombobox::TalvorCombobox(QWidget* parent) : TalvorControl(parent) {
  if (!initiate())
    destroy();
}

TalvorCombobox::~TalvorCombobox() {
  destroy();
}

bool TalvorCombobox::initiate() {
  // Created with the control, because openPopupWindow() hands this pointer to the list.
  listener_ = new TalvorComboboxViewObjectListener;
  listener_->setDelegate(this);
  return true;
}

// Cuts the list off from listener_ first, so nothing in the teardown can call back into this
// control. Nulling the pointers lets a second call pass without effect.
void TalvorCombobox::destroy() {
  if (content_view_)
    content_view_->setListener(nullptr);
  delete window_;  // owns the list
  window_ = nullptr;
  content_view_ = nullptr;
  delete listener_;
  listener_ = nullptr;
}

void TalvorCombobox::Store(TalvorColor& slot, const QColor& color) {
  slot.Set(color);
  update();
}

void TalvorCombobox::Store(QPixmap& slot, const QPixmap& image) {
  slot = image;
  update();
}

void TalvorCombobox::setBorderWidth(double width) {
  border_width_ = width;
  update();
}

void TalvorCombobox::setCornerRadius(double radius) {
  corner_radius_ = radius;
  update();
}

// data_ must be stored before setup() runs, since the list reads it back through willSelected().
// An existing list is rebuilt here because openPopupWindow() fills the list only when it creates
// it.
void TalvorCombobox::setData(const QStringList& data) {
  data_ = data;
  selected_index_ = 0;
  if (content_view_)
    content_view_->setup();
  update();
}

// The index stays as it was. With no entries selectedString() is empty for any index, and
// openPopupWindow() returns at once.
void TalvorCombobox::resetData() {
  data_.clear();
  update();
}

// The index is stored unchecked; selectedString() checks the range when it is read.
void TalvorCombobox::setSelectIndex(uint64_t index) {
  selected_index_ = index;
  update();
}

QString TalvorCombobox::selectedString() const {
  if (selected_index_ >= static_cast<uint64_t>(data_.size()))
    return QString();
  return data_[static_cast<qsizetype>(selected_index_)];
}

void TalvorCombobox::setDarkTheme(bool dark_theme) {
  dark_theme_ = dark_theme;
  if (content_view_)
    content_view_->setDarkTheme(dark_theme);
  update();
}

// For a control 120 wide with 3 entries, the height is 30 * 3 + 8 = 98. A widest entry of 90 is
// below 104 and keeps the width at 120, while one of 110.4 gives ceil(127.4) = 128.
QRect TalvorCombobox::popupRect() const {
  const QFontMetricsF metrics(TalvorUI::font(kFontSize));
  double widest = 0;
  for (const QString& entry : data_)
    widest = std::max(widest, metrics.horizontalAdvance(entry));
  const int popup_height = kPopupRowHeight * static_cast<int>(data_.size()) + kPopupPadding;
  const int popup_width =
      widest < width() - 16 ? width() : static_cast<int>(std::ceil(widest + 17));
  const QPoint bottom_left = mapToGlobal(QPoint(0, height()));
  return QRect(bottom_left.x(), bottom_left.y() + kPopupGap, popup_width, popup_height);
}

void TalvorCombobox::openPopupWindow() {
  // Returning before the flag flips leaves opend_ and the arrow image unchanged.
  if (!isEnabled() || data_.isEmpty())
    return;
  const QRect popup = popupRect();
  opend_ = !opend_;
  if (!opend_) {
    update();
    return;
  }
  if (!window_) {
    window_ = new TalvorPopupWindow(this);
    content_view_ = new TalvorComboboxView;
    content_view_->setGeometry(0, 0, popup.width(), popup.height());
    content_view_->setListener(listener_);
    content_view_->setDarkBackgroundColor(dark_background_color_.color());
    content_view_->setDarkBorderColor(dark_border_color_.color());
    content_view_->setDarkFontColor(dark_font_color_.color());
    content_view_->setDarkMoveBackgroundColor(dark_move_background_color_.color());
    content_view_->setLightBackgroundColor(light_background_color_.color());
    content_view_->setLightBorderColor(light_border_color_.color());
    content_view_->setLightFontColor(light_font_color_.color());
    content_view_->setLightMoveBackgroundColor(light_move_background_color_.color());
    content_view_->setDarkTheme(dark_theme_);
    // Must follow the listener, colour and theme calls: without a delegate no rows are built, and
    // each row copies the font colours, hover colours and theme when it is made.
    content_view_->setup();
    window_->setContentView(content_view_);
  }
  // The rows survive hiding, so a highlight left from the previous opening is cleared before the
  // list shows again.
  content_view_->reset();
  // Computed anew at every opening, so the popup follows a control that moved or got other
  // entries.
  window_->setGeometry(popup);
  window_->show();
  window_->raise();
  window_->activateWindow();
  update();
}

void TalvorCombobox::closePopupWindow() {
  opend_ = false;
  if (window_)
    window_->hide();
  update();
}

// A point inside the popup leaves it open, so that a row can still take the click. The delegate of
// listener2_ is told in either case.
void TalvorCombobox::testPoint(QPoint screen_point) {
  if (!window_ || !window_->geometry().contains(screen_point))
    closePopupWindow();
  if (listener2_ && listener2_->delegate())
    listener2_->delegate()->doClose();
}

void TalvorCombobox::selected(int64_t index) {
  // The negative test comes before the cast, which would turn -1 into a huge unsigned value. With
  // 3 entries and index 1 selected, 1 and 3 merely close the popup; 2 is stored and sends the
  // action.
  if (index < 0 || index >= data_.size() || static_cast<uint64_t>(index) == selected_index_) {
    closePopupWindow();
    return;
  }
  selected_index_ = static_cast<uint64_t>(index);
  closePopupWindow();
  update();
  // Sent last, so the receiver finds the new index stored and the popup already closed.
  SendAction();
}

void TalvorCombobox::mousePressEvent(QMouseEvent* event) {
  event->accept();
  TalvorUI::dropFirstResponder();
}

// The box is always kFontSize + 4 = 18 high and centred: a height of 30 gives an inset of (30 -
// 14) / 2 - 2 = 6, and 30 - 12 = 18.
QRectF TalvorCombobox::textBox() const {
  const double inset = (height() - kFontSize) / 2.0 - 2;
  return QRectF(kTextInset, inset, width() - 2.0 * kTextInset, height() - 2 * inset);
}

// The entry must fit the box less the margin, not the whole box. At width 120 the box is 104 and
// the room 85, so a text 90 wide is cut; with an ellipsis 12 wide, 73 remain for the text itself.
QString TalvorCombobox::shownText() const {
  const QString entry = selectedString();
  const QFontMetricsF metrics(TalvorUI::font(kFontSize));
  const double room = textBox().width() - kTruncationMargin;
  if (metrics.horizontalAdvance(entry) <= room)
    return entry;
  return TalvorUI::shortenToWidth(entry, metrics, room - metrics.horizontalAdvance(kEllipsis)) +
         kEllipsis;
}

// Centred on the control's height: 3 points from the bottom in a control of
// 30, as the original places it, and centred in any other.
QRect TalvorCombobox::arrowRect() const {
  return QRect(width() - 27, (height() - kArrowSize) / 2, kArrowSize, kArrowSize);
}

void TalvorCombobox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // A pen is centred on its path, so moving the path in by half the border keeps the stroke inside
  // the widget. Border 2 and radius 5 give a path radius of 4, whose outer edge again has radius
  // 5.
  const double half = border_width_ / 2;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half),
                       std::max(0.0, corner_radius_ - half), std::max(0.0, corner_radius_ - half));
  painter.fillPath(shape, ThemeColor(dark_theme_, dark_background_color_, light_background_color_));
  // Qt draws a pen of width 0 as a one-pixel line, so no border needs this test.
  if (border_width_ > 0) {
    painter.strokePath(shape, QPen(ThemeColor(dark_theme_, dark_border_color_, light_border_color_),
                                   border_width_));
  }

  const bool enabled = isEnabled();
  const QPixmap& image = dark_theme_ ? (opend_ ? dark_image_up_ : dark_image_down_)
                                     : (opend_ ? light_image_up_ : light_image_down_);
  if (!image.isNull())
    painter.drawPixmap(arrowRect(), image);
  // A disabled control draws the other theme's arrow over its own; the text colour below switches
  // theme in the same way.
  if (!enabled) {
    const QPixmap& other = dark_theme_ ? (opend_ ? light_image_up_ : light_image_down_)
                                       : (opend_ ? dark_image_up_ : dark_image_down_);
    if (!other.isNull())
      painter.drawPixmap(arrowRect(), other);
  }

  if (data_.isEmpty())
    return;
  painter.setFont(TalvorUI::font(kFontSize));
  painter.setPen(
      ThemeColor(enabled ? dark_theme_ : !dark_theme_, dark_font_color_, light_font_color_));
  painter.drawText(textBox(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}
