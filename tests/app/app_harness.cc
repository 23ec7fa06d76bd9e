/*
 * Starts the application inside a test process and ends it again. EnsureApplication() makes the
 * QApplication on its first call and leaves it alive for later tests, while each RunningApp makes
 * its own delegate and loads the window. The launch steps run around the showing of the window,
 * and the accessors go through the delegate.
 */
#include "app/app_harness.h"

#include <QApplication>
#include <QTest>
#include <cstdlib>

#include "app/MainViewController.h"
#include "app/SettingsViewController.h"
#include "app/ViewController.h"
#include "ui/TalvorWindow.h"

namespace app_test {

void EnsureApplication() {
  // QApplication keeps referring to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (getenv("XDG_RUNTIME_DIR") == nullptr) {
      static char dir[] = "/tmp/app-tests-XXXXXX";  // mkdtemp makes it 0700.
      if (mkdtemp(dir) != nullptr)
        setenv("XDG_RUNTIME_DIR", dir, 0);
    }
    auto* created = new QApplication(argc, argv);
    // Tests end their windows themselves.
    QApplication::setQuitOnLastWindowClosed(false);
    return created;
  }();
  (void)app;
}

RunningApp::RunningApp() {
  EnsureApplication();
  delegate_ = std::make_unique<AppDelegate>();
  auto* window = qobject_cast<TalvorWindow*>(LoadInterface(QStringLiteral("MainWindow")));
  delegate_->setWindow(window);
  delegate_->applicationWillFinishLaunching();
  if (window) {
    window->show();
    (void)QTest::qWaitForWindowExposed(window);
  }
  delegate_->applicationDidFinishLaunching();
}

RunningApp::~RunningApp() {
  delegate_->applicationWillTerminate();
}

TalvorWindow* RunningApp::window() const {
  return delegate_->window();
}

QWidget* RunningApp::mainView() const {
  return delegate_->mainViewController()->view();
}

QWidget* RunningApp::settingsView() const {
  return delegate_->settingsViewController()->view();
}

}  // namespace app_test
