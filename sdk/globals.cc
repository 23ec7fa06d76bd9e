/*
 * Keeps the service address in one record that the getters and setters share under its mutex.
 * Whichever of them runs first builds it from the environment, so a setter's value replaces the
 * environment's, and later changes to the variables go unnoticed.
 */
#include "globals.h"

#include <cstdlib>
#include <utility>

#include "log.h"
#include "mutex.h"

std::atomic<bool> g_init{false};

namespace talvor {
namespace {

struct ServiceAddress {
  ServiceAddress(std::string initial_host, uint16_t initial_port)
      : host(std::move(initial_host)), port(initial_port) {}

  Mutex mutex;
  std::string host GUARDED_BY(mutex);
  uint16_t port GUARDED_BY(mutex);
};

uint16_t PortSetting() {
  const char* text = getenv("TALVOR_SERVICE_PORT");
  if (text == nullptr || *text == '\0') {
    return kDefaultServicePort;
  }
  char* end = nullptr;
  const long port = strtol(text, &end, 10);
  // Trailing text such as "80x" leaves `end` short of the terminator; a number too large for long
  // comes back clamped and fails the range test.
  if (*end != '\0' || port < 1 || port > 65535) {
    talvor::Log("talvor: TALVOR_SERVICE_PORT=%s is not a port; using %u", text,
                kDefaultServicePort);
    return kDefaultServicePort;
  }
  return static_cast<uint16_t>(port);
}

ServiceAddress& Address() {
  // Initialised once even when threads race here, and never deleted, so it outlives static
  // destructors.
  static ServiceAddress* address = [] {
    const char* host = getenv("TALVOR_SERVICE_HOST");
    return new ServiceAddress(host != nullptr && *host != '\0' ? host : kDefaultServiceHost,
                              PortSetting());
  }();
  return *address;
}

}  // namespace

std::string ServiceHost() {
  ServiceAddress& address = Address();
  MutexLock lock(&address.mutex);
  // The copy is made before the lock is released.
  return address.host;
}

uint16_t ServicePort() {
  ServiceAddress& address = Address();
  MutexLock lock(&address.mutex);
  return address.port;
}

void SetServiceHost(const std::string& host) {
  ServiceAddress& address = Address();
  MutexLock lock(&address.mutex);
  address.host = host;
}

void SetServicePort(uint16_t port) {
  ServiceAddress& address = Address();
  MutexLock lock(&address.mutex);
  address.port = port;
}

}  // namespace talvor
