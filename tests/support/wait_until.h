// WaitUntil: the tests' one wait for something another thread or process
// makes true. It polls, so it needs no hook in the code under test, and its
// timeout only bounds a failing test: a passing one returns at the event.

#ifndef TESTS_SUPPORT_WAIT_UNTIL_H_
#define TESTS_SUPPORT_WAIT_UNTIL_H_

#include <chrono>
#include <thread>

namespace test_support {

// Polls `condition` every `step` for up to `timeout`; true once it held.
template <typename Condition>
bool WaitUntil(Condition condition,
               std::chrono::milliseconds timeout,
               std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_WAIT_UNTIL_H_
