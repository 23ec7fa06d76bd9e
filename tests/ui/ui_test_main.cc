// Runs the kit tests inside one QApplication with the kit's monitors
// installed. The tests draw on Qt's offscreen platform: ctest runs them in
// parallel, and on one shared X display every new test window takes the
// keyboard focus from the others. TALVOR_UI_TEST_PLATFORM picks another
// platform (xcb, to run them on a display one at a time).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "ui/TalvorUI.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests))
    return RUN_ALL_TESTS();
  const QByteArray platform = qgetenv("TALVOR_UI_TEST_PLATFORM");
  qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
  QTemporaryDir runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  }
  QApplication app(argc, argv);
  if (!TalvorUI::initUI())
    return 1;
  return RUN_ALL_TESTS();
}
