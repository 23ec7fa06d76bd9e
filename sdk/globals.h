// Library-wide state of the framework: the initialisation flag and the
// streaming service's address. The address settings are read once from the
// environment (TALVOR_SERVICE_HOST, TALVOR_SERVICE_PORT); the setters win
// over them. All of these may be used from any thread.

#ifndef SDK_GLOBALS_H_
#define SDK_GLOBALS_H_

#include <atomic>
#include <cstdint>
#include <string>

// Set once the SRTP library and the idle audio output are initialised.
extern std::atomic<bool> g_init;

namespace talvor {

inline constexpr char kDefaultServiceHost[] = "127.0.0.1";
inline constexpr uint16_t kDefaultServicePort = 8888;

std::string ServiceHost();
uint16_t ServicePort();
void SetServiceHost(const std::string& host);
void SetServicePort(uint16_t port);

}  // namespace talvor

#endif  // SDK_GLOBALS_H_
