// The development service in this process, offering the live stream "demo",
// with the player pointed at it; and a wait that keeps Qt's events flowing.

#ifndef TESTS_APP_SERVICE_FIXTURE_H_
#define TESTS_APP_SERVICE_FIXTURE_H_

#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include <talvor/talvorplayer.h>

#include "server.h"
#include "service_config.h"
#include "support/demo_service.h"

namespace app_test {

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(service_.Start(&error)) << error;
    TalvorPlayer::setServicePort(service_.port());
  }
  void TearDown() override { service_.Stop(); }

  service::Server service_{test_support::DemoServiceConfig()};
};

// Waits, processing events, until `done` holds or about `ms` passes.
template <typename Done>
bool SpinUntil(Done done, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done())
      return true;
    QTest::qWait(20);
  }
  return done();
}

}  // namespace app_test

#endif  // TESTS_APP_SERVICE_FIXTURE_H_
