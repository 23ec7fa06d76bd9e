// The program itself: started with a stream ID and Play, it connects to the
// service for that stream; a termination signal closes its window and it
// ends cleanly after shutting the framework down.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <atomic>
#include <mutex>
#include <string>

#include "app/app_harness.h"
#include "app/service_fixture.h"
#include "pull_request.h"

namespace {

// Runs the built player as a child process against a service hosted by the test itself, so the two
// meet only through a real connection, the child's environment and arguments, its exit status and
// its standard error. For each session the service calls back with the request, and the callback
// appends the stream ID to a list that the test polls while Qt's events keep running. The service
// has to start before the child, because its port is handed over in the environment.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service::ServiceConfig config = test_support::DemoServiceConfig();
    config.on_session = [this](const service::PullRequest& request,
                               const service::SessionDescription&) {
      std::lock_guard<std::mutex> lock(mutex_);
      requested_.push_back(request.stream_id);
    };
    service_ = std::make_unique<service::Server>(config);
    std::string error;
    ASSERT_TRUE(service_->Start(&error)) << error;
  }
  // The session callback uses mutex_ and requested_, which are destroyed before service_ because
  // they are declared after it. The service is therefore stopped here, while both still exist.
  void TearDown() override { service_->Stop(); }

  std::vector<std::string> requested() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requested_;
  }

  std::unique_ptr<service::Server> service_;
  std::mutex mutex_;
  std::vector<std::string> requested_;  // Guarded by mutex_.
};

TEST_F(ProgramTest, PlaysTheGivenStreamAndEndsCleanlyOnTermination) {
  app_test::EnsureApplication();
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TALVOR_SERVICE_PORT"), QString::number(service_->port()));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(TALVOR_BUILD_DIR "/app/TalvorPlayerApp"),
                {QStringLiteral("--stream"), QStringLiteral("demo"), QStringLiteral("--play")});
  ASSERT_TRUE(program.waitForStarted(5000));
  EXPECT_TRUE(app_test::SpinUntil([&] { return !requested().empty(); }, 15000));
  ASSERT_FALSE(requested().empty());
  EXPECT_EQ(requested().front(), "demo");

  program.terminate();
  ASSERT_TRUE(program.waitForFinished(10000));
  // A process killed by the termination signal itself would be reported as CrashExit, so this
  // shows that the program handled the signal and returned.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  const QString log = QString::fromUtf8(program.readAllStandardError());
  EXPECT_TRUE(log.contains("init talvor ui true")) << log.toStdString();
  EXPECT_TRUE(log.contains("init talvor sdk true")) << log.toStdString();
  EXPECT_TRUE(log.contains("video codec:")) << log.toStdString();
}

}  // namespace
