// The application started as its entry point starts it: the main window
// from its definition, the application delegate's launch steps, the window
// shown. Tests reach the controls by their names in the screens' definitions.

#ifndef TESTS_APP_APP_HARNESS_H_
#define TESTS_APP_APP_HARNESS_H_

#include <QString>
#include <QWidget>
#include <memory>

#include "app/AppDelegate.h"
#include "ui/TalvorWindow.h"

namespace app_test {

// One QApplication for the test process.
void EnsureApplication();

class RunningApp {
 public:
  RunningApp();
  ~RunningApp();

  AppDelegate* delegate() { return delegate_.get(); }
  TalvorWindow* window() const;
  QWidget* mainView() const;
  QWidget* settingsView() const;

  // The control named `name` anywhere in the window.
  template <typename T>
  T* find(const QString& name) const {
    return window()->findChild<T*>(name);
  }

 private:
  std::unique_ptr<AppDelegate> delegate_;
};

}  // namespace app_test

#endif  // TESTS_APP_APP_HARNESS_H_
