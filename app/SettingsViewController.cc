/*
 * Runs the settings screen: a tab bar picks which of the pages handed to setChildrenView is
 * visible in the page area. A tab's position is turned into a page key, and ShowPage shows the
 * view stored under that key and hides the others. The layout follows the view's resize events
 * through an event filter. A null table_view_ marks a screen whose controls were not all found.
 */
#include "app/SettingsViewController.h"

#include <QEvent>

#include "app/Globals.h"
#include "ui/TalvorImageButton.h"
#include "ui/TalvorTabView.h"
#include "ui/TalvorView.h"

namespace {

// Indexed by tab position, so the order must match the titles given to setData in viewDidLoad:
// position 1 is both "Output" and "output".
constexpr const char* kPageKeys[] = {"general", "output", "about"};

}  // namespace

namespace {

// From the close button's left edge to the screen's right edge.
constexpr int kCloseButtonRightMargin = 50;

}  // namespace

void SettingsViewController::viewDidLoad() {
  table_view_ = outlet<TalvorTabView>("tableView");
  center_view_ = outlet<QWidget>("centerView");
  button_image_close_ = outlet<TalvorImageButton>("buttonImageClose");
  if (!table_view_ || !center_view_ || !button_image_close_) {
    qWarning("the interface definition %s lacks controls of the settings screen",
             qPrintable(nibName()));
    // The later checks test this pointer alone, so it is cleared whichever control is missing.
    table_view_ = nullptr;
    return;
  }
  table_view_->setData(
      {QStringLiteral("General"), QStringLiteral("Output"), QStringLiteral("About")});
  table_view_->setTarget(this);
  Globals::addTabViewControl(table_view_, QStringLiteral("tabview"));
  button_image_close_->setAccessibleName(QStringLiteral("closeButton"));
  button_image_close_->setObjectName(QStringLiteral("closeButton"));
  view()->installEventFilter(this);
}

// In a larger window the tab bar runs the full height, the page area takes
// the rest and the close button keeps to the top-right corner.
bool SettingsViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view() && table_view_ && event->type() == QEvent::Resize) {
    // Qt delivers the resize event after the view has its new size. For an 800 wide view and a 200
    // wide tab bar, the page area starts at 200 and is 600 wide, and the close button moves to
    // 750.
    const QSize size = view()->size();
    table_view_->resize(table_view_->width(), size.height());
    center_view_->setGeometry(table_view_->width(), 0, size.width() - table_view_->width(),
                              size.height());
    button_image_close_->move(size.width() - kCloseButtonRightMargin, button_image_close_->y());
  }
  return ViewController::eventFilter(watched, event);
}

void SettingsViewController::setChildrenView(const QMap<QString, QWidget*>& views) {
  if (!view() || !table_view_)
    return;
  dictionary_views_.clear();
  for (auto page = views.begin(); page != views.end(); ++page) {
    QWidget* page_view = page.value();
    if (!page_view)
      continue;
    dictionary_views_.insert(page.key(), page_view);
    // The page area becomes the Qt parent, so the page's controller no longer deletes the view.
    // Changing the parent also hides a widget, which is why visibility is set afterwards.
    page_view->setParent(center_view_);
    page_view->setVisible(page.key() == QLatin1String("general"));
  }
}

void SettingsViewController::changeSettingsTabViewValue(QObject* sender) {
  auto* tabs = qobject_cast<TalvorTabView*>(sender);
  if (!tabs)
    return;
  const int64_t index = tabs->selectedIndex();
  // Rejects positions without a key, such as a negative one, before the array is read.
  if (index < 0 || index >= static_cast<int64_t>(std::size(kPageKeys)))
    return;
  ShowPage(QLatin1String(kPageKeys[index]));
}

void SettingsViewController::ShowPage(const QString& key) {
  for (auto page = dictionary_views_.begin(); page != dictionary_views_.end(); ++page) {
    // The stored pointers turn null when a page's view is deleted elsewhere, so each is tested
    // before use.
    if (page.value())
      page.value()->setVisible(page.key() == key);
  }
}

void SettingsViewController::setDarkTheme(bool dark_theme) {
  if (!table_view_)
    return;
  table_view_->setDarkTheme(dark_theme);
  button_image_close_->setDarkTheme(dark_theme);
  // The screen's own background follows too.
  if (auto* root = qobject_cast<TalvorView*>(view()))
    root->setDarkTheme(dark_theme);
}
