// Runs code on a thread that Linux refuses real-time scheduling, as it does an
// ordinary user: the thread drops CAP_SYS_NICE (capabilities are per thread),
// which leaves RLIMIT_RTPRIO, 0 by default, in force for what it creates.

#ifndef TESTS_AUDIO_REALTIME_REFUSED_H_
#define TESTS_AUDIO_REALTIME_REFUSED_H_

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace audio_test {

inline bool DropRealtimePrivilege() {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) {
    return false;
  }
  const unsigned bit = 1u << (CAP_SYS_NICE % 32);
  data[CAP_SYS_NICE / 32].effective &= ~bit;
  data[CAP_SYS_NICE / 32].permitted &= ~bit;
  return syscall(SYS_capset, &header, data) == 0;
}

inline void RunWithoutRealtimePrivilege(const std::function<void()>& body) {
  std::thread thread([&] {
    if (DropRealtimePrivilege()) {
      body();
    }
  });
  thread.join();
}

}  // namespace audio_test

#endif  // TESTS_AUDIO_REALTIME_REFUSED_H_
