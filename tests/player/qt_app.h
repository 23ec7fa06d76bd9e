// One QApplication per test process, created on first use. Qt's GUI tests
// need a display: ./talvor test runs them under Xvfb.

#ifndef TESTS_PLAYER_QT_APP_H_
#define TESTS_PLAYER_QT_APP_H_

#include <QApplication>

#include <cstdlib>

inline QApplication* EnsureApplication() {
  static int argc = 1;
  static char name[] = "player_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (getenv("XDG_RUNTIME_DIR") == nullptr) {
      static char dir[] = "/tmp/player-tests-XXXXXX";  // mkdtemp makes it 0700.
      if (mkdtemp(dir) != nullptr) {
        setenv("XDG_RUNTIME_DIR", dir, 0);
      }
    }
    return new QApplication(argc, argv);
  }();
  return app;
}

#endif  // TESTS_PLAYER_QT_APP_H_
