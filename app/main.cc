// TalvorPlayerApp: the demo player. Options, for scripted runs:
//   --stream ID   fills the stream ID field
//   --play        presses Play once the window is up
#include <QApplication>
#include <QCommandLineParser>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>

#include <talvor/talvorplayer.h>

#include "app/AppDelegate.h"
#include "app/MainViewController.h"
#include "app/ViewController.h"
#include "ui/TalvorTextField.h"
#include "ui/TalvorWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TalvorPlayerApp"));

  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral("The Talvor Player demo application."));
  options.addHelpOption();
  const QCommandLineOption stream_option(
      QStringLiteral("stream"), QStringLiteral("Fills the stream ID field."), QStringLiteral("ID"));
  const QCommandLineOption play_option(QStringLiteral("play"),
                                       QStringLiteral("Presses Play once the window is up."));
  options.addOption(stream_option);
  options.addOption(play_option);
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
  window->setFixedSize(window->size());
  // Quitting closes the main window, which ends the program.
  new QShortcut(QKeySequence::Quit, window, window, &QWidget::close);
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
