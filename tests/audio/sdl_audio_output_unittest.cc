#include "audio/sdl/sdl_audio_output.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "audio/audio_thread.h"
#include "realtime_refused.h"
#include "support/wait_until.h"

namespace {

constexpr int16_t kClientSample = 10000;
constexpr int kBlockSamples = SdlAudioOutput::kDeviceFrames * SdlAudioOutput::kChannels;

// Fills what the device asks for with one sample value (on every call, or the
// first half only on every second call) and keeps the device times it saw.
class ConstantClient : public AudioOutputCallback {
 public:
  explicit ConstantClient(bool half_on_even_calls = false) : half_(half_on_even_calls) {}

  void OnOutputReset() override {}
  void OnOutputData(char* data, unsigned char* buffer, int size, double time) override {
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, kBlockSamples * 2);
    const int calls = calls_ + 1;
    const int samples = (half_ && calls % 2 == 0 ? size / 2 : size) / 2;
    auto* pcm = reinterpret_cast<int16_t*>(buffer);
    for (int i = 0; i < samples; ++i) {
      pcm[i] = kClientSample;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    times_.push_back(time);
    calls_ = calls;
    called_.notify_all();
  }

  bool WaitForCalls(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return called_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_ >= count; });
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::vector<double> times() {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
  }

 private:
  const bool half_;
  std::mutex mutex_;
  std::condition_variable called_;
  std::atomic<int> calls_{0};
  std::vector<double> times_;
};

// Each capture gets a file of its own from SDL's disk driver, which writes
// exactly what the callback produced (silence while the device is paused).
class SdlAudioOutputTest : public testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& path : paths_) {
      std::remove(path.c_str());
    }
  }

  void UseDiskDriver() {
    path_ = testing::TempDir() + "talvor_sdl_capture_" + std::to_string(getpid()) + "_" +
            std::to_string(++captures_) + ".raw";
    paths_.push_back(path_);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }

  std::vector<int16_t> Captured() const {
    std::ifstream file(path_, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

  // Opens `output`, lets the client be called `calls` times, closes it and
  // returns the capture.
  std::vector<int16_t> Play(SdlAudioOutput& output, ConstantClient& client, int calls) {
    UseDiskDriver();
    EXPECT_TRUE(output.Open(&client, nullptr));
    EXPECT_TRUE(client.WaitForCalls(calls));
    output.Close();
    return Captured();
  }

  std::string path_;
  std::vector<std::string> paths_;
  int captures_ = 0;
};

// Every device block (one pull) as the single value it holds, or -1 when mixed.
std::vector<int> BlockValues(const std::vector<int16_t>& samples) {
  std::vector<int> values;
  for (size_t start = 0; start + kBlockSamples <= samples.size(); start += kBlockSamples) {
    int value = samples[start];
    for (int i = 1; i < kBlockSamples; ++i) {
      if (samples[start + i] != value) {
        value = -1;
        break;
      }
    }
    values.push_back(value);
  }
  return values;
}

TEST_F(SdlAudioOutputTest, GainIsAppliedToTheSamples) {
  struct Case {
    const char* name;
    std::function<void(SdlAudioOutput&)> setup;
    int16_t expected;
    unsigned short volume;
  } cases[] = {
      {"a fresh device plays at gain 0.5", [](SdlAudioOutput&) {}, 5000, 50},
      {"volume 100 is gain 1.0", [](SdlAudioOutput& o) { o.set_volume(100); }, 10000, 100},
      {"volume 101 is ignored",
       [](SdlAudioOutput& o) {
         o.set_volume(30);
         o.set_volume(101);
       },
       3000, 30},
      {"volume 0 is silence", [](SdlAudioOutput& o) { o.set_volume(0); }, 0, 0},
      {"mute is silence, the volume kept", [](SdlAudioOutput& o) { o.SetMute(); }, 0, 50},
      {"unmute restores the last volume set",
       [](SdlAudioOutput& o) {
         o.set_volume(80);
         o.SetMute();
         o.SetUnMute();
       },
       8000, 80},
  };
  for (const Case& c : cases) {
    SdlAudioOutput output;
    c.setup(output);  // while closed: takes effect at the next Open
    EXPECT_EQ(output.volume(), c.volume) << c.name;
    ConstantClient client;
    const std::vector<int16_t> samples = Play(output, client, 8);
    const std::vector<int> blocks = BlockValues(samples);
    ASSERT_GE(blocks.size(), 8u) << c.name;
    int played = 0;
    for (int value : blocks) {
      // Blocks before the run thread starts the device are silence.
      EXPECT_TRUE(value == c.expected || value == 0) << c.name << ": block of " << value;
      played += value == c.expected ? 1 : 0;
    }
    EXPECT_GE(played, 6) << c.name;
  }
}

TEST_F(SdlAudioOutputTest, MuteAndUnmuteWhilePlaying) {
  SdlAudioOutput output;
  ConstantClient client;
  UseDiskDriver();
  ASSERT_TRUE(output.Open(&client, nullptr));
  ASSERT_TRUE(client.WaitForCalls(5));
  output.SetMute();
  ASSERT_TRUE(client.WaitForCalls(client.calls() + 5));
  output.SetUnMute();
  ASSERT_TRUE(client.WaitForCalls(client.calls() + 5));
  output.Close();

  // The capture runs 5000, 0, then 5000 again, with the silence of the paused
  // device before and, once Close has paused it, after.
  std::vector<int> phases;
  for (int value : BlockValues(Captured())) {
    ASSERT_TRUE(value == 5000 || value == 0) << value;
    if (phases.empty() || phases.back() != value) {
      phases.push_back(value);
    }
  }
  if (!phases.empty() && phases.front() == 0) {
    phases.erase(phases.begin());
  }
  if (!phases.empty() && phases.back() == 0) {
    phases.pop_back();
  }
  EXPECT_EQ(phases, (std::vector<int>{5000, 0, 5000}));
}

TEST_F(SdlAudioOutputTest, ClientGetsAZeroedBufferEachTime) {
  SdlAudioOutput output;
  output.set_volume(100);
  ConstantClient client(/*half_on_even_calls=*/true);
  const std::vector<int16_t> samples = Play(output, client, 10);
  int half_filled = 0;
  for (size_t start = 0; start + kBlockSamples <= samples.size(); start += kBlockSamples) {
    if (samples[start] != kClientSample) {
      continue;  // paused
    }
    const int16_t tail = samples[start + kBlockSamples / 2];
    for (int i = kBlockSamples / 2; i < kBlockSamples; ++i) {
      ASSERT_EQ(samples[start + i], tail);
    }
    half_filled += tail == 0 ? 1 : 0;
  }
  EXPECT_GE(half_filled, 4);
}

TEST_F(SdlAudioOutputTest, TimeCountsFromTheRunThreadStart) {
  SdlAudioOutput output;
  ConstantClient client;
  Play(output, client, 30);
  const std::vector<double> times = client.times();
  ASSERT_GE(times.size(), 30u);
  EXPECT_GE(times.front(), 0.0);
  EXPECT_LT(times.front(), 0.5);
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i], times[i - 1]);
  }
  // 30 pulls of 10 ms: about 0.3 s, however loaded the machine.
  EXPECT_GT(times.back(), 0.15);
}

TEST_F(SdlAudioOutputTest, AnyDeviceNamePlaysOnTheDefaultDevice) {
  for (const char* name : {"no such device", "", static_cast<const char*>(nullptr)}) {
    SdlAudioOutput output;
    ConstantClient client;
    UseDiskDriver();
    ASSERT_TRUE(output.Open(&client, name));
    EXPECT_TRUE(client.WaitForCalls(3));
    output.Close();
  }
}

// Keeps the size of every pull.
class SizeClient : public AudioOutputCallback {
 public:
  void OnOutputReset() override {}
  void OnOutputData(char*, unsigned char*, int size, double) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sizes_.push_back(size);
    called_.notify_all();
  }
  // The sizes of the first `count` pulls, fewer if they do not come.
  std::vector<int> WaitForSizes(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    called_.wait_for(lock, std::chrono::seconds(10), [&] { return sizes_.size() >= count; });
    return {sizes_.begin(), sizes_.begin() + static_cast<long>(std::min(count, sizes_.size()))};
  }

 private:
  std::mutex mutex_;
  std::condition_variable called_;
  std::vector<int> sizes_;
};

TEST_F(SdlAudioOutputTest, PullsAsMuchAsTheWantedLatencyWithinBounds) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  struct Case {
    int64_t wanted_ns;
    int frames;  // per pull, and so the latency reported
  } cases[] = {{0, 480},           {-5, 480},          {21'000'000, 480},
               {22'000'000, 1024}, {50'000'000, 2048}, {1'000'000'000, 4096}};
  for (const Case& c : cases) {
    SdlAudioOutput output;
    SizeClient client;
    output.set_wanted_latency_ns(c.wanted_ns);
    ASSERT_TRUE(output.Open(&client, nullptr)) << c.wanted_ns;
    EXPECT_EQ(output.latency_ns(), int64_t{c.frames} * 1'000'000'000 / 48000) << c.wanted_ns;
    const int bytes = c.frames * SdlAudioOutput::kChannels * 2;
    EXPECT_EQ(client.WaitForSizes(2), (std::vector<int>{bytes, bytes})) << c.wanted_ns;
    output.Close();
  }
  // Through PulseAudio the smallest pull is 15 ms; larger ones as above.
  for (const Case& c :
       {Case{0, 720}, Case{21'000'000, 720}, Case{22'000'000, 1024}, Case{1'000'000'000, 4096}}) {
    EXPECT_EQ(SdlAudioOutput::DeviceFrames(c.wanted_ns, "pulseaudio"), c.frames) << c.wanted_ns;
  }
}

TEST_F(SdlAudioOutputTest, NoNullMode) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudioOutput output;
  ConstantClient client;
  EXPECT_FALSE(output.OpenNullMode(&client));
  EXPECT_EQ(client.calls(), 0);
  EXPECT_EQ(output.volume(), 50);
}

TEST_F(SdlAudioOutputTest, OpenAndCloseInAnyOrder) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudioOutput output;
  ConstantClient client;
  output.Close();  // never opened
  ASSERT_TRUE(output.Open(&client, nullptr));
  ASSERT_TRUE(output.Open(&client, nullptr));  // reopens
  EXPECT_TRUE(client.WaitForCalls(2));
  output.Close();
  output.Close();
  EXPECT_FALSE(output.Open(nullptr, nullptr));
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(output.Open(&client, nullptr));
}

// Notes the scheduling policy of the thread the device calls from.
class PolicyClient : public AudioOutputCallback {
 public:
  void OnOutputReset() override {}
  void OnOutputData(char*, unsigned char*, int, double) override {
    policy_ = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    calls_.fetch_add(1);
  }
  bool WaitForCalls(int count) {
    return test_support::WaitUntil([&] { return calls_.load() >= count; },
                                   std::chrono::seconds(10));
  }
  int policy() const { return policy_.load(); }

 private:
  std::atomic<int> calls_{0};
  std::atomic<int> policy_{-1};
};

TEST_F(SdlAudioOutputTest, OpeningKeepsTheProcessLimitsAndSdlsThreadRealtime) {
  // Asking for real-time scheduling through the desktop's broker (rtkit)
  // caps the whole process's real-time CPU time without blocking (100 ms
  // soft, 200 ms hard, never raised again by an ordinary user): past it the
  // kernel kills any real-time thread of the process, the host's included.
  // SDL's audio thread instead inherits real-time scheduling from the
  // thread that opens the device (the live render's).
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  rlimit original = {};
  ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &original), 0);
  // A soft limit of the test's own, so a change shows whatever ran before.
  rlimit marked = original;
  marked.rlim_cur = original.rlim_max == RLIM_INFINITY ? 5'000'000 : original.rlim_max * 3 / 4;
  ASSERT_EQ(setrlimit(RLIMIT_RTTIME, &marked), 0);
  struct Opener {
    SdlAudioOutput output;
    PolicyClient client;
    bool opened = false;
    bool called = false;
    rlimit while_open = {};
  } opener;
  pthread_t thread;
  bool realtime = false;
  ASSERT_TRUE(StartAudioThread(
      &thread,
      [](void* arg) -> void* {
        auto* o = static_cast<Opener*>(arg);
        o->opened = o->output.Open(&o->client, nullptr);
        o->called = o->opened && o->client.WaitForCalls(3);
        getrlimit(RLIMIT_RTTIME, &o->while_open);
        o->output.Close();
        return nullptr;
      },
      &opener, AudioThreadScheduling::kRealtime, &realtime));
  pthread_join(thread, nullptr);
  rlimit after = {};
  getrlimit(RLIMIT_RTTIME, &after);
  setrlimit(RLIMIT_RTTIME, &original);
  ASSERT_TRUE(opener.opened);
  ASSERT_TRUE(opener.called);
  for (const rlimit& limit : {opener.while_open, after}) {
    EXPECT_EQ(limit.rlim_cur, marked.rlim_cur);
    EXPECT_EQ(limit.rlim_max, marked.rlim_max);
  }
  if (!realtime) {
    GTEST_SKIP() << "real-time scheduling refused here";
  }
  EXPECT_EQ(opener.client.policy(), SCHED_RR);
}

TEST_F(SdlAudioOutputTest, RefusedRealtimeSchedulingFallsBackToDefault) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  audio_test::RunWithoutRealtimePrivilege([] {
    // The refusal is real on this thread.
    pthread_t thread;
    bool realtime = true;
    ASSERT_TRUE(StartAudioThread(
        &thread, [](void*) -> void* { return nullptr; }, nullptr, AudioThreadScheduling::kRealtime,
        &realtime));
    pthread_join(thread, nullptr);
    ASSERT_FALSE(realtime);

    SdlAudioOutput output;
    ConstantClient client;
    ASSERT_TRUE(output.Open(&client, nullptr));
    EXPECT_FALSE(output.realtime());
    EXPECT_TRUE(client.WaitForCalls(3));
    output.Close();
  });
}

// Whether SDL opens one more output device now. SDL's dummy driver opens one
// at a time, so this tells whether the idle device holds it.
bool DeviceFree() {
  SDL_AudioSpec wanted = {};
  wanted.freq = 48000;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = 480;
  wanted.callback = [](void*, Uint8* stream, int len) { std::memset(stream, 0, len); };
  SDL_AudioSpec obtained;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device != 0) {
    SDL_CloseAudioDevice(device);
  }
  return device != 0;
}

TEST_F(SdlAudioOutputTest, IdleDeviceStepsAsideForPlayersOnAOneDeviceDriver) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);  // the test's own probe
  ASSERT_TRUE(SdlAudioOutput::InitOutput());
  EXPECT_TRUE(SdlAudioOutput::InitOutput());  // already running
  EXPECT_FALSE(DeviceFree());
  for (int player = 0; player < 2; ++player) {
    SdlAudioOutput output;
    ConstantClient client;
    ASSERT_TRUE(output.Open(&client, nullptr));
    EXPECT_TRUE(client.WaitForCalls(3));
    output.Close();
    EXPECT_FALSE(DeviceFree()) << "the idle device is back after player " << player;
  }
  SdlAudioOutput::UnInitOutput();
  SdlAudioOutput::UnInitOutput();
  EXPECT_TRUE(DeviceFree());
  ASSERT_TRUE(SdlAudioOutput::InitOutput());  // and again after shutdown
  SdlAudioOutput::UnInitOutput();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
