// The kit gallery: every control in both themes, for looking at and for
// screenshots.
//
//   talvor-ui-gallery                      interactive, dark theme first
//   talvor-ui-gallery --screenshot-dir D   writes D/ui-gallery-dark.png and
//                                          D/ui-gallery-light.png, then quits
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>
#include <cstdio>

#include "ui/TalvorUI.h"
#include "ui/gallery/gallery_window.h"

namespace {

constexpr int kSettleMs = 300;

bool WriteScreenshots(GalleryWindow& window, const QString& folder) {
  if (!QDir().mkpath(folder))
    return false;
  window.FillGraphs();
  window.ApplyTheme(true);
  for (bool dark : {true, false}) {
    // The light theme comes through the theme switch, action and all.
    if (!dark)
      window.ClickThemeSwitch();
    if (window.darkTheme() != dark) {
      std::fprintf(stderr, "talvor-ui-gallery: the theme switch did not change the theme\n");
      return false;
    }
    window.OpenLanguagePopup();
    // Let both windows be exposed and painted before grabbing them.
    QEventLoop settle;
    QTimer::singleShot(kSettleMs, &settle, &QEventLoop::quit);
    settle.exec();
    const QString path =
        QDir(folder).filePath(dark ? "ui-gallery-dark.png" : "ui-gallery-light.png");
    if (!window.Snapshot().save(path, "PNG")) {
      std::fprintf(stderr, "talvor-ui-gallery: cannot write %s\n", qPrintable(path));
      return false;
    }
    std::printf("talvor-ui-gallery: wrote %s\n", qPrintable(path));
    window.ClosePopups();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("talvor-ui-gallery"));
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption screenshots(QStringLiteral("screenshot-dir"),
                                       QStringLiteral("Write both themes as PNG files and quit."),
                                       QStringLiteral("folder"));
  parser.addOption(screenshots);
  parser.process(app);

  if (!TalvorUI::initUI()) {
    std::fprintf(stderr, "talvor-ui-gallery: the kit did not start\n");
    return 1;
  }
  GalleryWindow window;
  window.move(40, 40);
  window.show();
  if (parser.isSet(screenshots))
    return WriteScreenshots(window, parser.value(screenshots)) ? 0 : 1;
  const int result = app.exec();
  TalvorUI::shutdownUI();
  return result;
}
