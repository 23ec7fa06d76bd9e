// The development service as the tests run it in their own process: on a
// free port of 127.0.0.1, offering the live stream "demo" to the
// development application key, its connection log dropped.

#ifndef TESTS_SUPPORT_DEMO_SERVICE_H_
#define TESTS_SUPPORT_DEMO_SERVICE_H_

#include <string>

#include "service_config.h"

namespace test_support {

inline service::ServiceConfig DemoServiceConfig() {
  service::ServiceConfig config;
  config.port = 0;
  config.streams.push_back(service::DefaultStream("demo", talvor::StreamType::Live));
  config.application_keys.push_back(service::kDevelopmentApplicationKey);
  config.log = [](const std::string&) {};
  return config;
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_DEMO_SERVICE_H_
