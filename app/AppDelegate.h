#ifndef APP_APPDELEGATE_H_
#define APP_APPDELEGATE_H_

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QShortcut>
#include <memory>
#include <vector>

#include <talvor/talvorplayer.h>

#include "ui/TalvorUIListener.h"
#include "ui/TalvorWindow.h"

class MainViewController;
class SettingsAboutViewController;
class SettingsGeneralViewController;
class SettingsOutputViewController;
class SettingsViewController;

// The application delegate: starts the kit and the framework, owns and wires
// the five screen controllers, receives the actions of the settings controls
// (sent with no target), switches between the main and the settings screen,
// and shuts the framework down at exit. Main thread only.
class AppDelegate : public QObject, public MainViewControllerObjectDelegate {
  Q_OBJECT

 public:
  // The main window may grow from here.
  static constexpr int kMinimumWindowWidth = 720;
  static constexpr int kMinimumWindowHeight = 480;

  explicit AppDelegate(QObject* parent = nullptr);
  ~AppDelegate() override;

  // The main window; it must be a TalvorWindow with a child "contentView".
  void setWindow(TalvorWindow* window);
  TalvorWindow* window() const { return window_; }
  // An optional player of the main window, used for the start-up log.
  void setPlayer(TalvorPlayer* player) { player_ = player; }
  TalvorPlayer* player() const { return player_; }

  void applicationWillFinishLaunching();
  void applicationDidFinishLaunching();
  void applicationWillTerminate();
  bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

  MainViewController* mainViewController() const { return main_view_controller_.get(); }
  SettingsViewController* settingsViewController() const { return settings_view_controller_.get(); }
  SettingsGeneralViewController* settingsGeneralViewController() const {
    return settings_general_view_controller_.get();
  }
  SettingsOutputViewController* settingsOutputViewController() const {
    return settings_output_view_controller_.get();
  }
  SettingsAboutViewController* settingsAboutViewController() const {
    return settings_about_view_controller_.get();
  }

  // The language code of a position of the language list.
  static QString languageCode(int64_t index);

  // MainViewControllerObjectDelegate.
  void willSetCodec(const std::vector<std::shared_ptr<TalvorPlayerVideoCodec>>& codecs) override;

 public slots:
  void updateViewToSettings(QObject* sender);
  void updateViewToMain(QObject* sender);
  void changeLanguage(QObject* sender);
  void changeDarkTheme(QObject* sender);
  void changeCodec(QObject* sender);
  void changeGpu(QObject* sender);
  void selector(QObject* sender);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<MainViewController> main_view_controller_;
  std::unique_ptr<SettingsViewController> settings_view_controller_;
  std::unique_ptr<SettingsGeneralViewController> settings_general_view_controller_;
  std::unique_ptr<SettingsOutputViewController> settings_output_view_controller_;
  std::unique_ptr<SettingsAboutViewController> settings_about_view_controller_;
  std::unique_ptr<MainViewControllerObjectListener> listener_;
  std::unique_ptr<QMap<QString, QWidget*>> dict_;
  QPointer<TalvorWindow> window_;
  QPointer<TalvorPlayer> player_;
  QPointer<QShortcut> leave_full_screen_;
  bool launched_ = false;
};

#endif  // APP_APPDELEGATE_H_
