// The engine's parts as the player view drives them: the pull stream and
// its callbacks, the audio render's volume and output, the video presenter
// and the decoder catalogue. Every call the view makes into a render, the
// presenter or the catalogue is made here.
//
// The renders, the presenter and the catalogue are built alongside the view;
// the calls below go through small templates that use an operation only
// when the part in this build provides it, so the view works (without that
// part's effect) before each lands.

#include <QWindow>

#include "audio/audio_render.h"
#include "pull_stream.h"
#include "talvorplayer.h"
#include "video/video_render.h"

#if __has_include("video/video_decoder.h")
#include "video/video_codec.h"
#include "video/video_codec_gpu.h"
#include "video/video_decoder.h"
#define TALVOR_PLAYER_HAS_CATALOGUE 1
#endif

namespace {

template <typename Render>
void WireAudioRender(Render* render, PlayerInstance* instance) {
  if constexpr (requires { render->set_instance(instance); }) {
    render->set_instance(instance);
  }
  if constexpr (requires { render->set_state_callback(&State); }) {
    render->set_state_callback(&State);
  }
  if constexpr (requires { render->set_waveform_callback(&AudioWaveformData); }) {
    render->set_waveform_callback(&AudioWaveformData);
  }
}

template <typename Render>
void WireVideoRender(Render* render, PlayerInstance* instance) {
  if constexpr (requires { render->set_instance(instance); }) {
    render->set_instance(instance);
  }
  if constexpr (requires { render->set_state_callback(&State); }) {
    render->set_state_callback(&State);
  }
  if constexpr (requires { render->set_surface_reset_callback(&VideoSurfaceReset); }) {
    render->set_surface_reset_callback(&VideoSurfaceReset);
  }
  if constexpr (requires { render->set_surface_restore_callback(&VideoSurfaceRestore); }) {
    render->set_surface_restore_callback(&VideoSurfaceRestore);
  }
  if constexpr (requires { render->set_render_frame_callback(&VideoRenderFrame); }) {
    render->set_render_frame_callback(&VideoRenderFrame);
  }
}

template <typename Render>
auto* SurfaceOf(Render* render) {
  if constexpr (requires { render->surface(); }) {
    return render != nullptr ? render->surface() : nullptr;
  } else {
    return static_cast<int*>(nullptr);
  }
}

VideoRender* VideoRenderOf(const PlayerInstance* instance) {
  return instance != nullptr && instance->pull_stream != nullptr
             ? instance->pull_stream->video_render()
             : nullptr;
}

AudioRender* AudioRenderOf(const PlayerInstance* instance) {
  return instance != nullptr && instance->pull_stream != nullptr
             ? instance->pull_stream->audio_render()
             : nullptr;
}

template <typename Surface>
bool AttachWindow(Surface* surface, QWindow* window, PlayerSurfaceListener* listener) {
  if constexpr (requires {
                  surface->SetWindow(window);
                  surface->InitGLWindow();
                }) {
    if (surface == nullptr) {
      return false;
    }
    surface->SetWindow(window);
    if (!surface->InitGLWindow()) {
      return false;
    }
    if constexpr (requires { surface->SetCallback(listener); }) {
      surface->SetCallback(listener);
    }
  }
  return true;
}

template <typename Surface>
void SetClientSize(Surface* surface, int width, int height) {
  if constexpr (requires { surface->set_client_width(width); }) {
    if (surface != nullptr) {
      surface->set_client_width(width);
      surface->set_client_height(height);
      surface->GetViewports(nullptr, nullptr);
    }
  }
}

template <typename Surface>
QSize ClientSize(Surface* surface) {
  if constexpr (requires { surface->client_width(); }) {
    if (surface != nullptr) {
      return QSize(surface->client_width(), surface->client_height());
    }
  }
  return QSize();
}

template <typename Surface>
void SetReady(Surface* surface, bool ready) {
  if constexpr (requires { surface->SetReady(ready); }) {
    if (surface != nullptr) {
      surface->SetReady(ready);
    }
  }
}

template <typename Surface>
void Abort(Surface* surface) {
  if constexpr (requires { surface->Abort(); }) {
    if (surface != nullptr) {
      surface->Abort();
    }
  }
}

template <typename Render>
bool SetVolumeOf(Render* render, uint16_t volume, uint16_t* applied) {
  if constexpr (requires {
                  render->SetVolume(volume);
                  render->volume();
                }) {
    render->SetVolume(volume);
    *applied = render->volume();
    return true;
  }
  return false;
}

template <typename Render>
bool SetMuteOf(Render* render, bool mute) {
  if constexpr (requires {
                  render->SetMute();
                  render->SetUnMute();
                }) {
    mute ? render->SetMute() : render->SetUnMute();
    return true;
  }
  return false;
}

template <typename Render = AudioRender>
bool InitOutputOf() {
  if constexpr (requires { Render::InitOutput(); }) {
    return Render::InitOutput();
  }
  return true;
}

template <typename Render = AudioRender>
void UnInitOutputOf() {
  if constexpr (requires { Render::UnInitOutput(); }) {
    Render::UnInitOutput();
  }
}

}  // namespace

bool CreateEngine(PlayerInstance* instance) {
  auto* stream = new PullStream();
  stream->set_instance(instance);
  stream->set_error_callback(&Error);
  stream->set_state_callback(&State);
  stream->set_stats_callback(&Stats);
  stream->set_key_callback(&Key);
  stream->set_user_data_callback(&UserData);
  if (!stream->Init()) {
    stream->UnInit();
    delete stream;
    return false;
  }
  instance->listener.delegate = instance->view;
  WireAudioRender(stream->audio_render(), instance);
  WireVideoRender(stream->video_render(), instance);
  instance->pull_stream = stream;
  return true;
}

void DestroyEngine(PlayerInstance* instance) {
  PullStream* stream = instance->pull_stream;
  if (stream == nullptr) {
    return;
  }
  stream->Stop();
  stream->UnInit();
  // The engine's threads have ended: nothing reads the pointer any more.
  instance->pull_stream = nullptr;
  delete stream;
}

bool AttachVideoWindow(PlayerInstance* instance, QWindow* window) {
  return AttachWindow(SurfaceOf(VideoRenderOf(instance)), window, &instance->listener);
}

void SetSurfaceClientSize(PlayerInstance* instance, int width, int height) {
  SetClientSize(SurfaceOf(VideoRenderOf(instance)), width, height);
}

QSize SurfaceClientSize(const PlayerInstance* instance) {
  return ClientSize(SurfaceOf(VideoRenderOf(instance)));
}

void SetSurfaceReady(PlayerInstance* instance, bool ready) {
  SetReady(SurfaceOf(VideoRenderOf(instance)), ready);
}

void AbortSurface(PlayerInstance* instance) {
  Abort(SurfaceOf(VideoRenderOf(instance)));
}

bool SetRenderVolume(PlayerInstance* instance, uint16_t volume, uint16_t* applied) {
  AudioRender* render = AudioRenderOf(instance);
  return render != nullptr && SetVolumeOf(render, volume, applied);
}

bool SetRenderMute(PlayerInstance* instance, bool mute) {
  AudioRender* render = AudioRenderOf(instance);
  return render != nullptr && SetMuteOf(render, mute);
}

bool InitAudioOutput() {
  return InitOutputOf();
}

void UnInitAudioOutput() {
  UnInitOutputOf();
}

void FillCatalogue(PlayerInstance* instance) {
#ifdef TALVOR_PLAYER_HAS_CATALOGUE
  VideoDecoder::GetCodecLists(instance->codecs);
  for (const talvor::video::VideoCodec* entry : instance->codecs) {
    auto codec = std::make_shared<TalvorPlayerVideoCodec>();
    codec->setName(entry->name().c_str());
    codec->setDescription(entry->description().c_str());
    codec->setFormat(entry->format().c_str());
    codec->setHardwareAccelerated(entry->hardware_accelerated());
    if (!entry->GetGpus().empty()) {
      TalvorPlayerGpuList gpus;
      for (const auto& gpu : entry->GetGpus()) {
        auto object = std::make_shared<TalvorPlayerGpu>();
        object->setName(gpu->name().c_str());
        gpus.push_back(std::move(object));
      }
      codec->addGpu(gpus);
    }
    instance->codec_objects.push_back(std::move(codec));
  }
#endif
  instance->codec_list = instance->codec_objects;
}

void ClearCatalogue(PlayerInstance* instance) {
#ifdef TALVOR_PLAYER_HAS_CATALOGUE
  for (talvor::video::VideoCodec* entry : instance->codecs) {
    delete entry;
  }
#endif
  instance->codecs.clear();
  instance->codec_objects.clear();
  instance->codec_list.clear();
}
