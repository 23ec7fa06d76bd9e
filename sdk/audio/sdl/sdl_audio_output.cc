#include "audio/sdl/sdl_audio_output.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "audio/audio_thread.h"
#include "mutex.h"
#include "util.h"

namespace {

// SDL's subsystem start and stop and its device list are not thread-safe;
// every player's render thread and the framework's start and shutdown go
// through here.
talvor::Mutex g_sdl_mutex;
// The idle device, wanted from InitOutput to UnInitOutput. Some drivers
// (SDL's dummy driver among them) open one output device at a time: there it
// steps aside while players are open and returns after.
bool g_idle_wanted GUARDED_BY(g_sdl_mutex) = false;
SDL_AudioDeviceID g_idle_device GUARDED_BY(g_sdl_mutex) = 0;
int g_open_players GUARDED_BY(g_sdl_mutex) = 0;

// Bounds every wait of the run thread, so a signal sent before it waited
// costs at most this long.
constexpr unsigned kRunWaitMs = 10;

// What a sound server shows for each stream (SDL reads the hint when a device
// opens; opening holds g_sdl_mutex). The idle stream's silence is told apart
// from a player's sound in the server's mixer and logs.
constexpr const char* kIdleStreamName = "Talvor Player idle output";
constexpr const char* kPlayerStreamName = "Talvor Player";

// The idle device's silence has no latency to keep low: large pulls wake its
// thread and the server less often. A sound server runs its sink at the
// lowest latency its streams ask for, so this does not slow a player's.
constexpr int kIdleDeviceFrames = 2048;

bool InitAudioSubsystem() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL's audio thread keeps the real-time scheduling it inherits from the
  // thread that opens the device (the live render's) and only raises its
  // nice value. Were SDL to ask for real-time itself (forced, or a real-time
  // or "current" policy from the environment), it would go through rtkit,
  // which first caps the whole process's RLIMIT_RTTIME at 100 ms soft and
  // 200 ms hard, never to be raised again without privilege: any real-time
  // thread of the process, the host's included, that then ran that long
  // without blocking would be killed.
  SDL_SetHintWithPriority(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "0", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_THREAD_PRIORITY_POLICY, "other", SDL_HINT_OVERRIDE);
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SDL_AudioSpec WantedSpec(SDL_AudioCallback callback, void* userdata, int frames) {
  SDL_AudioSpec spec = {};
  spec.freq = SdlAudioOutput::kSampleRate;
  spec.format = AUDIO_S16SYS;
  spec.channels = SdlAudioOutput::kChannels;
  spec.samples = static_cast<Uint16>(frames);
  spec.callback = callback;
  spec.userdata = userdata;
  return spec;
}

// The name when SDL lists an output device of that name, else null (the
// default device).
const char* KnownDevice(const char* name) {
  if (name == nullptr || name[0] == '\0') {
    return nullptr;
  }
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* known = SDL_GetAudioDeviceName(i, 0);
    if (known != nullptr && std::strcmp(known, name) == 0) {
      return name;
    }
  }
  return nullptr;
}

void PlaySilence(void*, Uint8* stream, int len) {
  std::memset(stream, 0, static_cast<size_t>(len));
}

bool OpenIdleDevice() REQUIRES(g_sdl_mutex) {
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, kIdleStreamName);
  SDL_AudioSpec wanted = WantedSpec(&PlaySilence, nullptr, kIdleDeviceFrames);
  SDL_AudioSpec obtained;
  g_idle_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (g_idle_device != 0) {
    SDL_PauseAudioDevice(g_idle_device, 0);
  }
  return g_idle_device != 0;
}

void CloseIdleDevice() REQUIRES(g_sdl_mutex) {
  if (g_idle_device != 0) {
    SDL_CloseAudioDevice(g_idle_device);
    g_idle_device = 0;
  }
}

SDL_AudioDeviceID OpenPlayerDevice(const char* name,
                                   int frames,
                                   SDL_AudioCallback callback,
                                   void* player,
                                   SDL_AudioSpec* obtained_spec) REQUIRES(g_sdl_mutex) {
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, kPlayerStreamName);
  SDL_AudioSpec wanted = WantedSpec(callback, player, frames);
  SDL_AudioSpec& obtained = *obtained_spec;
  // No allowed changes: SDL converts whatever the driver takes into this
  // format and pulls of this size.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
  if (device == 0 && g_idle_device != 0) {
    CloseIdleDevice();
    device = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
  }
  return device;
}

void ApplyGain(Uint8* stream, int len, unsigned gain_percent) {
  if (gain_percent >= AudioOutput::kMaxVolume) {
    return;
  }
  if (gain_percent == 0) {
    std::memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  auto* samples = reinterpret_cast<int16_t*>(stream);
  const int count = len / static_cast<int>(sizeof(int16_t));
  for (int i = 0; i < count; ++i) {
    samples[i] = static_cast<int16_t>(samples[i] * static_cast<int>(gain_percent) / 100);
  }
}

}  // namespace

int SdlAudioOutput::DeviceFrames(int64_t latency_ns, const char* driver) {
  const int64_t wanted = std::max<int64_t>(0, latency_ns) * kSampleRate / 1'000'000'000;
  int frames = driver != nullptr && std::strcmp(driver, "pulseaudio") == 0 ? kPulseAudioDeviceFrames
                                                                           : kDeviceFrames;
  for (int size = 1024; size <= kMaxDeviceFrames && size <= wanted; size *= 2) {
    frames = size;
  }
  return frames;
}

SdlAudioOutput::~SdlAudioOutput() {
  Close();
}

bool SdlAudioOutput::InitOutput() {
  talvor::MutexLock lock(&g_sdl_mutex);
  if (g_idle_wanted) {
    return true;
  }
  if (!InitAudioSubsystem()) {
    return false;
  }
  // With players open on a one-device driver the idle device waits for them.
  if (!OpenIdleDevice() && g_open_players == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  g_idle_wanted = true;
  return true;
}

void SdlAudioOutput::UnInitOutput() {
  talvor::MutexLock lock(&g_sdl_mutex);
  if (!g_idle_wanted) {
    return;
  }
  CloseIdleDevice();
  g_idle_wanted = false;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioOutput::Open(AudioOutputCallback* callback, const char* device) {
  Close();
  callback_ = callback;
  event_ = std::make_unique<WaitableEvent>();
  if (callback == nullptr || !event_->Create()) {
    Close();
    return false;
  }
  {
    talvor::MutexLock lock(&g_sdl_mutex);
    subsystem_ = InitAudioSubsystem();
    if (subsystem_) {
      SDL_AudioSpec obtained = {};
      device_ = OpenPlayerDevice(KnownDevice(device),
                                 DeviceFrames(wanted_latency_ns_, SDL_GetCurrentAudioDriver()),
                                 &SdlAudioOutput::OnSdlCallback, this, &obtained);
      latency_ns_ =
          obtained.freq > 0 ? int64_t{obtained.samples} * 1'000'000'000 / obtained.freq : 0;
    }
    if (device_ != 0) {
      ++g_open_players;
    }
  }
  if (device_ == 0) {
    Close();
    return false;
  }
  stop_ = false;
  thread_started_ = StartAudioThread(&thread_, &SdlAudioOutput::RunThread, this,
                                     AudioThreadScheduling::kRealtime, &realtime_);
  if (!thread_started_) {
    Close();
    return false;
  }
  return true;
}

bool SdlAudioOutput::OpenNullMode(AudioOutputCallback*) {
  return false;
}

void SdlAudioOutput::Close() {
  stop_ = true;
  if (event_ != nullptr) {
    event_->Signal();
  }
  if (thread_started_) {
    pthread_join(thread_, nullptr);
    thread_started_ = false;
  }
  if (event_ != nullptr) {
    event_->Destroy();
    event_.reset();
  }
  talvor::MutexLock lock(&g_sdl_mutex);
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (--g_open_players == 0 && g_idle_wanted && g_idle_device == 0) {
      OpenIdleDevice();
    }
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
  // SDL keeps per-thread state (its error text) for threads it did not make
  // until they release it; the render threads that open and close devices
  // are ours and come and go with every connection.
  SDL_TLSCleanup();
}

void SdlAudioOutput::SetMute() {
  muted_ = true;
}

void SdlAudioOutput::SetUnMute() {
  muted_ = false;
}

void SdlAudioOutput::set_volume(unsigned short volume) {
  if (volume > kMaxVolume) {
    return;
  }
  volume_ = volume;
}

unsigned SdlAudioOutput::gain() const {
  return muted_ ? 0u : volume();
}

void* SdlAudioOutput::RunThread(void* self) {
  static_cast<SdlAudioOutput*>(self)->Run();
  return nullptr;
}

void SdlAudioOutput::Run() {
  start_time_ms_ = util::GetUnixTime();
  while (!stop_) {
    SDL_PauseAudioDevice(device_, 0);
    while (!stop_) {
      event_->TimeWait(kRunWaitMs);
    }
    SDL_PauseAudioDevice(device_, 1);
  }
  SDL_TLSCleanup();
}

void SdlAudioOutput::OnSdlCallback(void* userdata, Uint8* stream, int len) {
  auto* self = static_cast<SdlAudioOutput*>(userdata);
  const double time = static_cast<double>(util::GetUnixTime() - self->start_time_ms_) / 1000.0;
  std::memset(stream, 0, static_cast<size_t>(len));
  self->callback_->OnOutputData(nullptr, stream, len, time);
  ApplyGain(stream, len, self->gain());
}
