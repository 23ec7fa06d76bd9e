/*
 * Waits for steady playback with two single-shot timers owned by the window, then takes a picture
 * of the window. The state signal starts and stops the settle timer, while the timeout timer runs
 * from the call onwards. Either one ends in Finish, which closes the window and sets the exit
 * status.
 */
#include "app/ScreenshotWhenPlaying.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app/MainViewController.h"

namespace {

// Closing the window ends the program as the user's closing does; a failure
// keeps its own exit status.
void Finish(QWidget* window, int exit_code) {
  // With a non-zero code, quitting on the last closed window is turned off before close(), or the
  // program could end with status 0 before exit() sets the real one.
  QApplication::setQuitOnLastWindowClosed(exit_code == 0);
  window->close();
  if (exit_code != 0)
    QApplication::exit(exit_code);
}

}  // namespace

void SaveScreenshotWhenPlaying(MainViewController* screen,
                               QWidget* window,
                               const QString& path,
                               int settle_ms,
                               int timeout_ms) {
  auto* settle = new QTimer(window);
  settle->setSingleShot(true);
  auto* timeout = new QTimer(window);
  timeout->setSingleShot(true);
  // Playing must be unbroken: with settle_ms 2000, buffering after 1500 ms stops the timer and the
  // next state 1 starts a full 2000 again. A repeated state 1 does not restart it.
  QObject::connect(screen, &MainViewController::stateShown, settle, [settle](int64_t state) {
    if (state == 1 && !settle->isActive())
      settle->start();
    else if (state != 1)
      settle->stop();
  });
  settle->setInterval(settle_ms);
  QObject::connect(settle, &QTimer::timeout, window, [window, timeout, path] {
    timeout->stop();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    if (!shot.save(absolute, "PNG")) {
      fprintf(stderr, "TalvorPlayerApp: cannot write the screenshot %s\n", qPrintable(absolute));
      Finish(window, 1);
      return;
    }
    printf("%s\n", qPrintable(absolute));
    fflush(stdout);
    Finish(window, 0);
  });
  QObject::connect(timeout, &QTimer::timeout, window, [window, timeout_ms] {
    fprintf(stderr, "TalvorPlayerApp: the stream did not play within %d s; no screenshot\n",
            timeout_ms / 1000);
    Finish(window, 1);
  });
  timeout->start(timeout_ms);
}
