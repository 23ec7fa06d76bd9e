/*
 * Brings the application up and down in a fixed order and passes the actions of the settings
 * controls on to the screens. setWindow has to come first, because applicationWillFinishLaunching
 * places the main and settings views in the layout it installs. Launching starts the kit, the
 * registry and the SDK, builds the controllers, links them and only then loads the main view,
 * whose codec list comes back through willSetCodec. The change slots read the new value from the
 * sender and hand it to Globals or to the controllers. applicationWillTerminate undoes the launch,
 * and launched_ keeps it from running twice.
 */
#include "app/AppDelegate.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QtDebug>

#include <talvor/talvorplayer.h>

#include "app/Globals.h"
#include "app/MainViewController.h"
#include "app/SettingsAboutViewController.h"
#include "app/SettingsGeneralViewController.h"
#include "app/SettingsOutputViewController.h"
#include "app/SettingsViewController.h"
#include "ui/TalvorCombobox.h"
#include "ui/TalvorSwitch.h"
#include "ui/TalvorUI.h"
#include "ui/TalvorWindow.h"

namespace {

const char* Truth(bool value) {
  return value ? "true" : "falsle";
}

// Gives -1 for a sender that is no combo box; callers either drop negative values or, through
// languageCode, turn them into "en".
int64_t SelectedIndex(QObject* sender) {
  auto* combobox = qobject_cast<TalvorCombobox*>(sender);
  return combobox ? static_cast<int64_t>(combobox->selectedIndex()) : -1;
}

}  // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

// Covers an exit on which nobody called applicationWillTerminate; after a normal shutdown the call
// returns at once.
AppDelegate::~AppDelegate() {
  applicationWillTerminate();
}

void AppDelegate::setWindow(TalvorWindow* window) {
  window_ = window;
  if (!window_)
    return;
  // The content view fills the window; the two screens fill the content view
  // on top of each other, one visible.
  if (QWidget* content = window_->findChild<QWidget*>(QStringLiteral("contentView"))) {
    window_->setContentView(content);
    // Giving the layout its parent installs it on the content view, and the launch places no
    // screen in a content view without a layout.
    auto* layout = new QGridLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
  }
}

void AppDelegate::applicationWillFinishLaunching() {
  launched_ = true;
  TalvorUI::setApplicationDelegate(this);
  qInfo("init talvor ui %s", Truth(TalvorUI::initUI()));
  // The registry has to exist before a view loads: controls registered without one are ignored and
  // would keep their first texts through a language change.
  Globals::initiate();
  qInfo("init talvor sdk %s", Truth(TalvorPlayer::initSdk()));

  main_view_controller_ =
      std::make_unique<MainViewController>(QStringLiteral("MainViewController"));
  settings_view_controller_ =
      std::make_unique<SettingsViewController>(QStringLiteral("SettingsViewController"));
  if (QWidget* settings = settings_view_controller_->view())
    settings->hide();
  settings_general_view_controller_ = std::make_unique<SettingsGeneralViewController>(
      QStringLiteral("SettingsGeneralViewController"));
  settings_output_view_controller_ = std::make_unique<SettingsOutputViewController>(
      QStringLiteral("SettingsOutputViewController"));
  settings_about_view_controller_ =
      std::make_unique<SettingsAboutViewController>(QStringLiteral("SettingsAboutViewController"));

  // The main screen's viewDidLoad stops early without a listener that has a delegate, so both
  // links are made before the main view is asked for below.
  listener_ = std::make_unique<MainViewControllerObjectListener>();
  listener_->setDelegate(this);
  main_view_controller_->setListener(listener_.get());

  dict_ = std::make_unique<QMap<QString, QWidget*>>();
  dict_->insert(QStringLiteral("general"), settings_general_view_controller_->view());
  dict_->insert(QStringLiteral("output"), settings_output_view_controller_->view());
  dict_->insert(QStringLiteral("about"), settings_about_view_controller_->view());
  settings_view_controller_->setChildrenView(*dict_);

  QWidget* content = window_ ? window_->contentView() : nullptr;
  if (!content || !content->layout()) {
    qWarning("the main window has no content view");
    return;
  }
  // The window grows; the display area takes what it gains.
  window_->setMinimumSize(kMinimumWindowWidth, kMinimumWindowHeight);
  // The application has one window: its keys work wherever the focus is,
  // the video's own window included.
  auto* toggle = new QShortcut(QKeySequence(Qt::Key_F11), window_, main_view_controller_.get(),
                               [this] { main_view_controller_->toggleFullScreen(); });
  toggle->setContext(Qt::ApplicationShortcut);
  // The controller is the connection's context object, so the function is disconnected when the
  // controller is destroyed, even if the shortcut still exists.
  leave_full_screen_ =
      new QShortcut(QKeySequence(Qt::Key_Escape), window_, main_view_controller_.get(),
                    [this] { main_view_controller_->leaveFullScreen(); });
  leave_full_screen_->setContext(Qt::ApplicationShortcut);
  // Escape stays with the controls while there is no full screen to leave.
  leave_full_screen_->setEnabled(false);
  // Watching the window's state, not the F11 key, keeps Escape right when full screen is entered
  // or left by other means, such as the window manager.
  window_->installEventFilter(this);
  auto* layout = static_cast<QGridLayout*>(content->layout());
  // Loading the main view configures the player and fills the Output page.
  if (QWidget* main = main_view_controller_->view())
    layout->addWidget(main, 0, 0);
  if (QWidget* settings = settings_view_controller_->view())
    layout->addWidget(settings, 0, 0);
}

// Qt sends WindowStateChange after the state has changed, so isFullScreen() already gives the new
// one. The event is only observed and goes on to the window.
bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::WindowStateChange && leave_full_screen_)
    leave_full_screen_->setEnabled(window_->isFullScreen());
  return QObject::eventFilter(watched, event);
}

void AppDelegate::applicationDidFinishLaunching() {
  qInfo("video codec:\n");
  if (!player_)
    return;
  for (const auto& codec : player_->enumerateVideoCodecs()) {
    qInfo("  %s", qPrintable(codec->description()));
    qInfo("  gpu:\n");
    for (const auto& gpu : codec->gpus())
      qInfo("    %s", qPrintable(gpu->name()));
  }
}

void AppDelegate::applicationWillTerminate() {
  // Once, and only after a launch.
  if (!launched_)
    return;
  // Cleared before the teardown starts, so the destructor's later call finds nothing to do.
  launched_ = false;
  // The players' engines go before the framework is shut down: the window
  // holds the screens and with them every player view.
  delete window_;
  main_view_controller_.reset();
  settings_view_controller_.reset();
  settings_general_view_controller_.reset();
  settings_output_view_controller_.reset();
  settings_about_view_controller_.reset();
  TalvorPlayer::shutdownSdk();
  // destroy() still calls into TalvorUI to reset the font family, so it has to come before
  // shutdownUI().
  Globals::destroy();
  TalvorUI::shutdownUI();
  TalvorUI::setApplicationDelegate(nullptr);
}

// The order of the codes must match the order of the language list: 1 gives "jp", 4 gives "tw",
// while -1 and 5 fall back to "en".
QString AppDelegate::languageCode(int64_t index) {
  static const char* const kCodes[] = {"en", "jp", "kr", "cn", "tw"};
  if (index < 0 || index >= static_cast<int64_t>(std::size(kCodes)))
    return QStringLiteral("en");
  return QLatin1String(kCodes[index]);
}

// Called from the main view's viewDidLoad during launch, which is why the Output controller is
// created before that view is loaded.
void AppDelegate::willSetCodec(const std::vector<std::shared_ptr<TalvorPlayerVideoCodec>>& codecs) {
  settings_output_view_controller_->setCodec(codecs);
}

void AppDelegate::updateViewToSettings(QObject*) {
  if (QWidget* main = main_view_controller_->view())
    main->hide();
  if (QWidget* settings = settings_view_controller_->view())
    settings->show();
}

void AppDelegate::updateViewToMain(QObject*) {
  if (QWidget* main = main_view_controller_->view())
    main->show();
  if (QWidget* settings = settings_view_controller_->view())
    settings->hide();
}

void AppDelegate::changeLanguage(QObject* sender) {
  Globals::updateLanguage(languageCode(SelectedIndex(sender)));
}

void AppDelegate::changeDarkTheme(QObject* sender) {
  auto* dark_theme_switch = qobject_cast<TalvorSwitch*>(sender);
  if (!dark_theme_switch)
    return;
  // Stored globally first, then pushed to the window and each controller; a new screen has to be
  // added to this list to follow the switch.
  Globals::setDarkTheme(dark_theme_switch->state());
  const bool dark_theme = Globals::darkTheme();
  if (window_)
    window_->setDarkTheme(dark_theme);
  main_view_controller_->setDarkTheme(dark_theme);
  settings_view_controller_->setDarkTheme(dark_theme);
  settings_general_view_controller_->setDarkTheme(dark_theme);
  settings_output_view_controller_->setDarkTheme(dark_theme);
  settings_about_view_controller_->setDarkTheme(dark_theme);
}

void AppDelegate::changeCodec(QObject* sender) {
  const int64_t index = SelectedIndex(sender);
  // The test comes before the cast because -1 as uint64_t would become the largest index.
  if (index >= 0)
    main_view_controller_->setCodecNameByIndex(static_cast<uint64_t>(index));
}

void AppDelegate::changeGpu(QObject* sender) {
  const int64_t index = SelectedIndex(sender);
  if (index >= 0)
    main_view_controller_->setCodecGpu(static_cast<uint64_t>(index));
}

void AppDelegate::selector(QObject*) {
  if (player_)
    player_->setGeometry(0, 0, 320, 240);
}
