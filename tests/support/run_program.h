// Runs a program to its end (killed after four minutes) with its output and
// errors merged: for the tests that drive installed or packaged tools.
#ifndef TESTS_SUPPORT_RUN_PROGRAM_H_
#define TESTS_SUPPORT_RUN_PROGRAM_H_

#include <QProcess>
#include <QString>
#include <QStringList>

namespace test_support {

struct Outcome {
  int exit_code = -1;
  QString output;
};

inline Outcome Execute(
    const QString& program,
    const QStringList& args,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  if (!process.waitForFinished(240000)) {
    process.kill();
    process.waitForFinished();
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAll())};
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_RUN_PROGRAM_H_
