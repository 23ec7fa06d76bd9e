#include "waitable_event_posix.h"

#include <gtest/gtest.h>

#include <time.h>
#include <climits>

#include <atomic>
#include <chrono>
#include <thread>

#include "timer.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(WaitableEventTest, DeadlineCarriesNanosecondsIntoSeconds) {
  // TimeWait(1500) at 43200.800000000 ends at 43202.300000000.
  const timespec deadline = WaitableEvent::Deadline({43200, 800000000}, 1500);
  EXPECT_EQ(deadline.tv_sec, 43202);
  EXPECT_EQ(deadline.tv_nsec, 300000000);

  const timespec plain = WaitableEvent::Deadline({10, 0}, 999);
  EXPECT_EQ(plain.tv_sec, 10);
  EXPECT_EQ(plain.tv_nsec, 999000000);

  // The largest wait with the latest nanosecond neither wraps nor leaves the
  // nanoseconds out of range.
  const timespec longest = WaitableEvent::Deadline({100, 999999999}, UINT_MAX);
  EXPECT_EQ(longest.tv_sec, 100 + UINT_MAX / 1000 + 1);
  EXPECT_EQ(longest.tv_nsec, 999999999 + (UINT_MAX % 1000) * 1000000L - 1000000000L);
}

TEST(WaitableEventTest, TimedWaitsFollowTheMonotonicClock) {
  // The deadline is taken from the monotonic clock, which lies decades behind
  // the calendar clock: a condition variable reading the calendar clock would
  // see it long past and return at once. (A step of the system clock itself
  // needs privileges a test must not use on a shared machine.)
  WaitableEvent event;
  ASSERT_TRUE(event.Create());
  const auto start = Clock::now();
  event.TimeWait(50);
  EXPECT_GE(SecondsSince(start), 0.045);
  event.Destroy();
}

TEST(WaitableEventTest, TimeWaitZeroReturnsAtOnce) {
  WaitableEvent event;
  ASSERT_TRUE(event.Create());
  const auto start = Clock::now();
  event.TimeWait(0);
  EXPECT_LT(SecondsSince(start), 0.5);  // No wait at all, even on a busy machine.
  event.Destroy();
}

TEST(WaitableEventTest, SignalWakesAWaiterButIsNotRemembered) {
  WaitableEvent event;
  ASSERT_TRUE(event.Create());

  // A signal before the wait is lost: the wait runs its full time.
  event.Signal();
  auto start = Clock::now();
  event.TimeWait(200);
  EXPECT_GE(SecondsSince(start), 0.19);

  std::atomic<bool> waiting{false};
  std::thread waiter([&] {
    waiting = true;
    event.TimeWait(10000);
  });
  while (!waiting) {
    std::this_thread::yield();
  }
  start = Clock::now();
  // The waiter may not be inside the wait yet: keep pulsing, as real owners do.
  std::atomic<bool> done{false};
  std::thread pulser([&] {
    while (!done) {
      event.Signal();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  waiter.join();
  done = true;
  pulser.join();
  EXPECT_LT(SecondsSince(start), 2.0);
  event.Destroy();
}

TEST(WaitableEventTest, DestroyWakesABlockedWaiterAndRunsOnce) {
  auto* event = new WaitableEvent;
  ASSERT_TRUE(event->Create());
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    event->TimeWait(10000);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = Clock::now();
  event->Destroy();
  waiter.join();
  EXPECT_TRUE(returned);
  EXPECT_LT(SecondsSince(start), 2.0);
  event->Destroy();     // A second Destroy does nothing.
  event->TimeWait(10);  // Nor does a wait on a destroyed event block.
  delete event;
}

TEST(TimerTest, MeasuresElapsedSeconds) {
  Timer timer = {};
  BeginTimer(&timer);
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  // Bounded by the sleep from below and by a steady clock read after the
  // timer from above: a busy machine only makes both larger.
  const float measured = GetTimerDuration(&timer);
  const double elapsed = SecondsSince(start);
  EXPECT_GE(measured, 0.25f);
  EXPECT_LE(measured, elapsed + 0.001);
  UpdateTimer(&timer);
  const auto restart = Clock::now();
  const float restarted = GetTimerDuration(&timer);
  EXPECT_GE(restarted, 0.0f);
  EXPECT_LE(restarted, SecondsSince(restart) + 0.001);
}

}  // namespace
