#include "pull_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "globals.h"
#include "support/stream_clock.h"
#include "tcp_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Records when, on the stream's clock, each reset (statistics kind 1)
// arrives.
struct StatsLog {
  test_support::StreamClock clock;
  std::mutex mutex;
  std::vector<int64_t> resets;  // Milliseconds.

  static void Callback(void* instance, void*, int kind) {
    auto* log = static_cast<StatsLog*>(instance);
    if (kind == PullStream::kStatsReset) {
      std::lock_guard<std::mutex> lock(log->mutex);
      log->resets.push_back(log->clock.now_ms());
    }
  }
};

// These cases drive the controller's cycle without a service: point it at a
// port where nothing listens, whatever may run on the default one.
class PullStreamTest : public testing::Test {
 protected:
  void SetUp() override { talvor::SetServicePort(TcpPeer::ClosedPort()); }
};

TEST_F(PullStreamTest, UnInitWithoutInitAndTwice) {
  auto* stream = new PullStream;
  stream->SetBufferTime(500);  // Before Init: nothing to pass it to.
  stream->UnInit();
  stream->UnInit();
  delete stream;

  stream = new PullStream;
  ASSERT_TRUE(stream->Init());
  EXPECT_NE(stream->audio_render(), nullptr);
  EXPECT_NE(stream->video_render(), nullptr);
  stream->UnInit();
  EXPECT_EQ(stream->audio_render(), nullptr);
  stream->UnInit();
  delete stream;

  // Destroyed while playing, without Stop or UnInit: its threads end first.
  stream = new PullStream;
  ASSERT_TRUE(stream->Init());
  stream->Start();
  delete stream;
}

// Waits up to 20 s for `count` resets in `log`; returns their times.
std::vector<int64_t> WaitForResets(StatsLog& log, size_t count) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    {
      std::lock_guard<std::mutex> lock(log.mutex);
      if (log.resets.size() >= count) {
        return log.resets;
      }
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.resets;
}

// Between two attempts the stream thread waits 500 ms, and only that.
void ExpectRetryGaps(const std::vector<int64_t>& resets) {
  for (size_t i = 1; i < resets.size(); ++i) {
    EXPECT_EQ(resets[i] - resets[i - 1], 500) << "between attempts " << i - 1 << " and " << i;
  }
}

TEST_F(PullStreamTest, LiveRetriesEvery500MsWithAResetBeforeEachAttempt) {
  StatsLog log;
  PullStream stream(nullptr, &log.clock);
  stream.set_instance(&log);
  stream.set_stats_callback(&StatsLog::Callback);
  ASSERT_TRUE(stream.Init());
  stream.SetRunning(true);
  stream.Start();
  const std::vector<int64_t> resets = WaitForResets(log, 4);
  stream.Stop();
  EXPECT_FALSE(stream.running());
  ASSERT_GE(resets.size(), 4u);
  ExpectRetryGaps(resets);
  // None once stopped (and the attempt under way when Stop came has ended).
  std::this_thread::sleep_for(milliseconds(100));
  size_t at_stop;
  {
    std::lock_guard<std::mutex> lock(log.mutex);
    at_stop = log.resets.size();
  }
  std::this_thread::sleep_for(milliseconds(600));
  {
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.resets.size(), at_stop);
  }
  stream.UnInit();
}

// Regression: a playback stream whose service cannot be reached retried at
// once, forever, flooding the host with reset statistics.
TEST_F(PullStreamTest, UnreachablePlaybackServiceIsRetriedEvery500Ms) {
  StatsLog log;
  PullStream stream(nullptr, &log.clock);
  stream.set_instance(&log);
  stream.set_stats_callback(&StatsLog::Callback);
  ASSERT_TRUE(stream.Init());
  ASSERT_TRUE(stream.ParseSdp("v=0\r\na=type:playback\r\na=duration:20000\r\n"));
  stream.SetRunning(true);
  stream.Start();
  const std::vector<int64_t> resets = WaitForResets(log, 3);
  stream.Stop();
  stream.UnInit();
  ASSERT_GE(resets.size(), 3u);
  ExpectRetryGaps(resets);
}

TEST_F(PullStreamTest, UnInitEndsBusyThreadsPromptly) {
  StatsLog log;
  for (int round = 0; round < 5; ++round) {
    PullStream stream;
    stream.set_instance(&log);
    stream.set_stats_callback(&StatsLog::Callback);
    ASSERT_TRUE(stream.Init());
    stream.Start();
    std::this_thread::sleep_for(milliseconds(20 + 70 * round));
    const auto start = Clock::now();
    stream.Stop();
    stream.UnInit();
    // Stop cuts the waits short: well under a statistics period and a
    // reconnection wait (1.5 s) back to back, even on a busy machine.
    EXPECT_LT(SecondsSince(start), 3.0);
  }
}

TEST_F(PullStreamTest, PlaybackWindowsOfATwentySecondRecording) {
  PullStream stream;
  ASSERT_TRUE(stream.Init());
  stream.Start();
  stream.Stop();  // Keep the stream thread idle: this test drives the windows.
  stream.SetRunning(true);

  // Before any session description: start code 5 at 0 ms, end code 6 at 8000 ms.
  ASSERT_TRUE(stream.SetPlaybackParam());
  EXPECT_EQ(stream.start_comparison_operator(), 5);
  EXPECT_EQ(stream.start_timestamp(), 0);
  EXPECT_EQ(stream.end_comparison_operator(), 6);
  EXPECT_EQ(stream.end_timestamp(), 8000);

  // Regression: a first window that did not complete was asked for again
  // from 8 s, skipping the recording's first eight seconds.
  ASSERT_TRUE(stream.ParseSdp("a=type:playback\r\na=duration:20000\r\n"));
  ASSERT_TRUE(stream.SetPlaybackParam());
  EXPECT_EQ(stream.start_comparison_operator(), 5);
  EXPECT_EQ(stream.start_timestamp(), 0);
  EXPECT_EQ(stream.end_timestamp(), 8000);

  stream.AdvancePlaybackWindow();
  ASSERT_TRUE(stream.SetPlaybackParam());
  EXPECT_EQ(stream.start_comparison_operator(), 3);
  EXPECT_EQ(stream.start_timestamp(), 8000);
  EXPECT_EQ(stream.end_comparison_operator(), 6);
  EXPECT_EQ(stream.end_timestamp(), 20000);  // Cut to the recording, not 24000.

  // A window that did not finish is asked for again from the same start.
  ASSERT_TRUE(stream.SetPlaybackParam());
  EXPECT_EQ(stream.start_timestamp(), 8000);

  stream.AdvancePlaybackWindow();
  EXPECT_FALSE(stream.SetPlaybackParam());
  EXPECT_FALSE(stream.running());
  stream.UnInit();
}

// Regression: a recording shorter than the first window was asked for again
// and again ("seek 8 to 3").
TEST_F(PullStreamTest, ARecordingShorterThanTheFirstWindowEndsAfterIt) {
  PullStream stream;
  stream.SetRunning(true);
  ASSERT_TRUE(stream.SetPlaybackParam());
  ASSERT_TRUE(stream.ParseSdp("a=type:playback\r\na=duration:3000\r\n"));
  stream.AdvancePlaybackWindow();
  EXPECT_FALSE(stream.SetPlaybackParam());
  EXPECT_FALSE(stream.running());
}

TEST_F(PullStreamTest, PlaybackWindowsGrowToTheCap) {
  PullStream stream;
  stream.SetRunning(true);
  std::vector<int64_t> lengths;
  ASSERT_TRUE(stream.SetPlaybackParam());
  lengths.push_back((stream.end_timestamp() - stream.start_timestamp()) / 1000);
  ASSERT_TRUE(stream.ParseSdp("a=type:playback\r\na=duration:100000000\r\n"));
  for (int i = 0; i < 9; ++i) {
    stream.AdvancePlaybackWindow();
    ASSERT_TRUE(stream.SetPlaybackParam());
    lengths.push_back((stream.end_timestamp() - stream.start_timestamp()) / 1000);
  }
  EXPECT_EQ(lengths, (std::vector<int64_t>{8, 16, 32, 64, 128, 256, 512, 1024, 2048, 2048}));
}

}  // namespace
