#include "globals.h"

#include <cstdlib>
#include <mutex>

#include "log.h"

std::atomic<bool> g_init{false};

namespace talvor {
namespace {

struct ServiceAddress {
  std::mutex mutex;
  std::string host;  // Guarded by mutex.
  uint16_t port;     // Guarded by mutex.
};

uint16_t PortSetting() {
  const char* text = getenv("TALVOR_SERVICE_PORT");
  if (text == nullptr || *text == '\0') {
    return kDefaultServicePort;
  }
  char* end = nullptr;
  const long port = strtol(text, &end, 10);
  if (*end != '\0' || port < 1 || port > 65535) {
    talvor::Log("talvor: TALVOR_SERVICE_PORT=%s is not a port; using %u", text,
                kDefaultServicePort);
    return kDefaultServicePort;
  }
  return static_cast<uint16_t>(port);
}

ServiceAddress& Address() {
  static ServiceAddress* address = [] {
    auto* a = new ServiceAddress;
    const char* host = getenv("TALVOR_SERVICE_HOST");
    a->host = host != nullptr && *host != '\0' ? host : kDefaultServiceHost;
    a->port = PortSetting();
    return a;
  }();
  return *address;
}

}  // namespace

std::string ServiceHost() {
  ServiceAddress& address = Address();
  std::lock_guard<std::mutex> lock(address.mutex);
  return address.host;
}

uint16_t ServicePort() {
  ServiceAddress& address = Address();
  std::lock_guard<std::mutex> lock(address.mutex);
  return address.port;
}

void SetServiceHost(const std::string& host) {
  ServiceAddress& address = Address();
  std::lock_guard<std::mutex> lock(address.mutex);
  address.host = host;
}

void SetServicePort(uint16_t port) {
  ServiceAddress& address = Address();
  std::lock_guard<std::mutex> lock(address.mutex);
  address.port = port;
}

}  // namespace talvor
