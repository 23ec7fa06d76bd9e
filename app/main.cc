// TalvorPlayerApp: the demo player. Options, for scripted runs:
//   --stream ID   fills the stream ID field
//   --play        presses Play once the window is up
//   --screenshot FILE  saves a picture of the window once the stream has
//                 played for two seconds, prints its path and quits
// SIGINT and SIGTERM close the main window, so the program ends as when the
// user closes it: the framework is shut down cleanly.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QKeySequence>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>

#include <talvor/talvorplayer.h>

#include "app/AppDelegate.h"
#include "app/MainViewController.h"
#include "app/ScreenshotWhenPlaying.h"
#include "app/ViewController.h"
#include "ui/TalvorTextField.h"
#include "ui/TalvorWindow.h"

namespace {

constexpr int kScreenshotSettleMs = 2000;
constexpr int kScreenshotTimeoutMs = 30000;

// The signal handler's only safe way to the event loop: a byte on a socket.
int g_signal_sockets[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(g_signal_sockets[0], &byte, 1);
}

void CloseOnTerminationSignals(QWidget* window) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_sockets) != 0)
    return;
  auto* notifier = new QSocketNotifier(g_signal_sockets[1], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char byte = 0;
    [[maybe_unused]] const ssize_t read_count = read(g_signal_sockets[1], &byte, 1);
    window->close();
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TalvorPlayerApp"));
  // The installed menu entry's name: desktops match the window to it (and
  // the player names the application by it).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.talvor.TalvorPlayerApp"));

  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral("The Talvor Player demo application."));
  options.addHelpOption();
  const QCommandLineOption stream_option(
      QStringLiteral("stream"), QStringLiteral("Fills the stream ID field."), QStringLiteral("ID"));
  const QCommandLineOption play_option(QStringLiteral("play"),
                                       QStringLiteral("Presses Play once the window is up."));
  const QCommandLineOption screenshot_option(
      QStringLiteral("screenshot"),
      QStringLiteral("Once the stream has played for 2 s, saves a picture of the window as FILE "
                     "(PNG), prints its path and quits."),
      QStringLiteral("FILE"));
  options.addOption(stream_option);
  options.addOption(play_option);
  options.addOption(screenshot_option);
  options.process(app);

  AppDelegate delegate;
  auto* window = qobject_cast<TalvorWindow*>(LoadInterface(QStringLiteral("MainWindow")));
  if (!window) {
    qCritical("the main window must be a TalvorWindow");
    return 1;
  }
  delegate.setWindow(window);
  delegate.setPlayer(window->findChild<TalvorPlayer*>(QStringLiteral("player")));
  QApplication::setQuitOnLastWindowClosed(
      delegate.applicationShouldTerminateAfterLastWindowClosed());

  delegate.applicationWillFinishLaunching();
  // Quitting closes the main window, which ends the program.
  new QShortcut(QKeySequence::Quit, window, window, &QWidget::close);
  CloseOnTerminationSignals(window);
  if (options.isSet(screenshot_option)) {
    SaveScreenshotWhenPlaying(delegate.mainViewController(), window,
                              options.value(screenshot_option), kScreenshotSettleMs,
                              kScreenshotTimeoutMs);
  }
  window->show();
  QTimer::singleShot(0, &delegate, [&] {
    delegate.applicationDidFinishLaunching();
    MainViewController* main_screen = delegate.mainViewController();
    QWidget* main_view = main_screen->view();
    auto* stream_id =
        main_view ? main_view->findChild<TalvorTextField*>(QStringLiteral("streamIdTextField"))
                  : nullptr;
    if (stream_id && options.isSet(stream_option))
      stream_id->setText(options.value(stream_option));
    if (options.isSet(play_option))
      main_screen->play(nullptr);
  });

  const int result = QApplication::exec();
  delegate.applicationWillTerminate();
  return result;
}
