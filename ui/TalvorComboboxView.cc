/*
 * Builds and paints the rows of the popup list. setup() pulls the entries from the delegate of
 * listener_ and makes one label for each, with the entry index as its tag. A row click arrives
 * through listener1_ in selected(), which passes that tag on. Colours set on this view reach the
 * rows only through setup(), so they have to be set before it.
 */
#include "ui/TalvorComboboxView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/TalvorLabel.h"

namespace {
constexpr double kBorderWidth = 1;
constexpr double kCornerRadius = 4;
}  // namespace

TalvorComboboxView::TalvorComboboxView(QWidget* parent) : QWidget(parent) {
  if (!initiate())
    destroy();
}

TalvorComboboxView::~TalvorComboboxView() {
  destroy();
}

bool TalvorComboboxView::initiate() {
  listener1_ = new TalvorLabelObjectListener;
  listener1_->setDelegate(this);
  return true;
}

// The rows are child widgets and outlive this call, so they must let go of listener1_ before it is
// deleted.
void TalvorComboboxView::destroy() {
  for (TalvorLabel* row : rows_)
    row->setListener(nullptr);
  rows_.clear();
  delete listener1_;
  listener1_ = nullptr;
}

void TalvorComboboxView::Store(TalvorColor& slot, const QColor& color) {
  slot.Set(color);
  update();
}

void TalvorComboboxView::setup() {
  // A row may be delivering the click that led here.
  for (TalvorLabel* row : rows_) {
    row->setListener(nullptr);
    row->hide();
    // Deletion waits for the event loop because the row's own handler may still be running; hiding
    // it keeps the old row out of sight until then.
    row->deleteLater();
  }
  rows_.clear();
  if (!listener_ || !listener_->delegate())
    return;
  const QStringList entries = listener_->delegate()->willSelected();
  const qsizetype n = entries.size();
  for (qsizetype i = 0; i < n; ++i) {
    // With 3 entries the rows are made for entries 2, 1, 0. Position and reported index both come
    // from the tag, so this order affects neither.
    const qsizetype entry = n - 1 - i;
    auto* row = new TalvorLabel(this);
    row->setText(entries[entry]);
    row->setTag(entry);
    row->setTextSize(kRowTextSize);
    row->setDarkFontColor(dark_font_color_.color());
    row->setLightFontColor(light_font_color_.color());
    row->setDarkMoveBackgroundColor(dark_move_background_color_.color());
    row->setLightMoveBackgroundColor(light_move_background_color_.color());
    row->setPaddingLeft(kRowPaddingLeft);
    row->setStyle(TalvorLabel::kStyleHover);
    row->setDarkTheme(dark_theme_);
    row->setListener(listener1_);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    row->show();
    rows_.push_back(row);
  }
  LayoutRows();
}

// Rows are placed by entry from the top; with the list 30 n + 8 high this is
// the original's placement from the bottom, and the rows also follow a popup
// that was widened for new entries.
void TalvorComboboxView::LayoutRows() {
  // In a list 120 wide and 98 high, entry 2 lies at y = 4 + 30 * 2 = 64 and is 112 wide. It ends
  // at 94, leaving the same inset of 4 below.
  for (TalvorLabel* row : rows_) {
    row->setGeometry(kRowInset, kRowInset + kRowHeight * static_cast<int>(row->tag()),
                     width() - 2 * kRowInset, kRowHeight);
  }
}

void TalvorComboboxView::reset() {
  for (TalvorLabel* row : rows_)
    row->reset();
}

void TalvorComboboxView::setDarkTheme(bool dark_theme) {
  dark_theme_ = dark_theme;
  for (TalvorLabel* row : rows_)
    row->setDarkTheme(dark_theme);
  update();
}

void TalvorComboboxView::selected(int64_t tag) {
  if (listener_ && listener_->delegate())
    listener_->delegate()->selected(tag);
}

void TalvorComboboxView::resizeEvent(QResizeEvent*) {
  LayoutRows();
}

// Accepting the press makes Qt deliver the release here too, where it is reported as no choice.
void TalvorComboboxView::mousePressEvent(QMouseEvent* event) {
  event->accept();
}

void TalvorComboboxView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (listener_ && listener_->delegate())
    listener_->delegate()->noSelected();
}

void TalvorComboboxView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A border of 1 puts the path 0.5 inside the edge with radius 3.5, so the stroke's outer edge
  // has radius 4.
  const double half = kBorderWidth / 2;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kCornerRadius - half,
                       kCornerRadius - half);
  painter.fillPath(shape, ThemeColor(dark_theme_, dark_background_color_, light_background_color_));
  painter.strokePath(
      shape, QPen(ThemeColor(dark_theme_, dark_border_color_, light_border_color_), kBorderWidth));
}
