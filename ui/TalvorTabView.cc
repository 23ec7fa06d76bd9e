/*
 * Builds a column of entry widgets from a list of strings and keeps one index as the selection.
 * The view and its entries share one listener: a mouse down on an entry goes through it to
 * willSelected(), which moves the selection, recolours the entries and then sends the action. New
 * data replaces the entry widgets, while theme and selection changes only recolour them.
 */
#include "ui/TalvorTabView.h"

#include <QPainter>

#include "ui/TalvorTabViewItem.h"

TalvorTabView::TalvorTabView(QWidget* parent) : TalvorControl(parent) {
  if (!initiate())
    destroy();
}

TalvorTabView::~TalvorTabView() {
  destroy();
}

bool TalvorTabView::initiate() {
  listener_ = new TalvorTabViewItemObjectListener;
  listener_->setDelegate(this);
  return true;
}

// Entries hold a raw pointer to the listener, so each is detached before it is deleted. The
// widgets themselves are children of the view and are left to Qt.
void TalvorTabView::destroy() {
  for (TalvorTabViewItem* item : items_)
    item->setListener(nullptr);
  items_.clear();
  delete listener_;
  listener_ = nullptr;
}

void TalvorTabView::Store(TalvorColor& slot, const QColor& color) {
  slot.Set(color);
  update();
}

void TalvorTabView::setData(const QStringList& data) {
  datas_ = data;
  selected_index_ = 0;
  setup();
}

void TalvorTabView::setup() {
  // Items may be in the middle of delivering the click that led here.
  for (TalvorTabViewItem* item : items_) {
    // deleteLater() keeps an old entry alive until the event loop runs, so it is silenced and
    // hidden first.
    item->setListener(nullptr);
    item->hide();
    item->deleteLater();
  }
  items_.clear();
  for (qsizetype i = 0; i < datas_.size(); ++i) {
    auto* item = new TalvorTabViewItem(this);
    item->setListener(listener_);
    item->setTag(i);
    item->setText(datas_[i]);
    item->setTextSize(kItemTextSize);
    item->setTextBold(true);
    // Font colours are handed to entries only here, so one set later reaches them with the next
    // setData().
    item->setDarkFontColor(dark_font_color_.color());
    item->setDarkMoveBackgroundColor(dark_move_background_color_.color());
    if (i == selected_index_) {
      item->setBackgroundColor(
          ThemeColor(dark_theme_, dark_move_background_color_, light_move_background_color_));
    }
    item->setLightFontColor(light_font_color_.color());
    item->setLightMoveBackgroundColor(light_move_background_color_.color());
    item->setPaddingLeft(kItemPaddingLeft);
    item->setStyle(TalvorLabel::kStyleFilled);
    item->setDarkTheme(dark_theme_);
    // A child added to an already visible parent stays hidden until shown.
    item->show();
    items_.push_back(item);
  }
  LayoutItems();
}

void TalvorTabView::LayoutItems() {
  for (size_t i = 0; i < items_.size(); ++i) {
    // With a padding of 10 and a width of 200, entry 2 lands at (8, 82), 184 wide.
    items_[i]->setGeometry(kItemX, padding_top_ + kItemHeight * static_cast<int>(i),
                           width() - 2 * kItemX, kItemHeight);
  }
}

void TalvorTabView::updateData(int64_t index, const QString& text) {
  if (index < 0 || index >= static_cast<int64_t>(items_.size()))
    return;
  datas_[index] = text;
  items_[index]->setText(text);
}

void TalvorTabView::setDarkTheme(bool dark_theme) {
  dark_theme_ = dark_theme;
  updateItems();
  update();
}

void TalvorTabView::setPaddingTop(int padding) {
  padding_top_ = padding;
  LayoutItems();
}

void TalvorTabView::updateItems() {
  for (size_t i = 0; i < items_.size(); ++i) {
    TalvorTabViewItem* item = items_[i];
    item->setBackgroundColor(
        static_cast<int64_t>(i) == selected_index_
            ? ThemeColor(dark_theme_, dark_move_background_color_, light_move_background_color_)
            : QColor(Qt::transparent));
    item->setDarkTheme(dark_theme_);
    item->update();
  }
}

void TalvorTabView::willSelected(int64_t tag) {
  if (tag >= 0 && tag < static_cast<int64_t>(items_.size())) {
    selected_index_ = tag;
    updateItems();
  }
  // Sent last, so a receiver reads the new selectedIndex() and may call setData().
  SendAction();
}

void TalvorTabView::resizeEvent(QResizeEvent*) {
  LayoutItems();
}

void TalvorTabView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(),
                   ThemeColor(dark_theme_, dark_background_color_, light_background_color_));
}
