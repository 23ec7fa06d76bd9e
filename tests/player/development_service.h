// The development service (build/tools/talvor-service) run as a process on
// a free port for the length of a test.

#ifndef TESTS_PLAYER_DEVELOPMENT_SERVICE_H_
#define TESTS_PLAYER_DEVELOPMENT_SERVICE_H_

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

class DevelopmentService {
 public:
  explicit DevelopmentService(const QStringList& extra_args = {}) {
    process_.start(QStringLiteral(TALVOR_BUILD_DIR "/tools/talvor-service"),
                   QStringList{"--port", "0"} + extra_args);
    if (!process_.waitForReadyRead(10000)) {
      return;
    }
    const QString line = QString::fromUtf8(process_.readLine());
    const auto match = QRegularExpression("listening on [^:]+:(\\d+)").match(line);
    if (match.hasMatch()) {
      port_ = match.captured(1).toUShort();
    }
  }
  ~DevelopmentService() {
    process_.terminate();
    process_.waitForFinished(5000);
  }
  uint16_t port() const { return port_; }
  // What the service has logged (one line per connection) since the last call.
  QString TakeLog() {
    process_.waitForReadyRead(100);
    return QString::fromUtf8(process_.readAllStandardError());
  }

 private:
  QProcess process_;
  uint16_t port_ = 0;
};

#endif  // TESTS_PLAYER_DEVELOPMENT_SERVICE_H_
