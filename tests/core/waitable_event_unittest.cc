#include "waitable_event_posix.h"

#include <gtest/gtest.h>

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
  // TimeWait(1500) at 12:00:00.800000 ends at 12:00:02.300000.
  const timeval now = {43200, 800000};
  const timespec deadline = WaitableEvent::Deadline(now, 1500);
  EXPECT_EQ(deadline.tv_sec, 43202);
  EXPECT_EQ(deadline.tv_nsec, 300000000);

  const timespec plain = WaitableEvent::Deadline({10, 0}, 999);
  EXPECT_EQ(plain.tv_sec, 10);
  EXPECT_EQ(plain.tv_nsec, 999000000);
}

TEST(WaitableEventTest, TimeWaitZeroReturnsAtOnce) {
  WaitableEvent event;
  ASSERT_TRUE(event.Create());
  const auto start = Clock::now();
  event.TimeWait(0);
  EXPECT_LT(SecondsSince(start), 0.1);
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

TEST(TimerTest, MeasuresWallClockSeconds) {
  Timer timer = {};
  BeginTimer(&timer);
  EXPECT_NEAR(GetTimerDuration(&timer), 0.0f, 0.01f);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_NEAR(GetTimerDuration(&timer), 0.25f, 0.05f);
  UpdateTimer(&timer);
  EXPECT_NEAR(GetTimerDuration(&timer), 0.0f, 0.01f);
}

}  // namespace
