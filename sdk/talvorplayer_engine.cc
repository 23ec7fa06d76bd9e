// The engine's parts as the player view drives them: the pull stream and
// its callbacks, the renders, the OpenGL presenter and the decoder
// catalogue.

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "audio/audio_render.h"
#include "player_instance.h"
#include "pull_stream.h"
#include "video/gl/video_surface_gl.h"
#include "video/gl/video_window.h"
#include "video/video_codec.h"
#include "video/video_codec_gpu.h"
#include "video/video_decoder.h"
#include "video/video_render.h"

namespace {

// The OpenGL renderer that presents, which names the GPU of the software
// decoders; empty when no context can be made.
std::wstring PresenterRendererName() {
  // Declared before the context, so it is destroyed after it. It gives the context something to be
  // current on while no window exists.
  QOffscreenSurface surface;
  surface.setFormat(QSurfaceFormat::defaultFormat());
  surface.create();
  QOpenGLContext context;
  // glGetString needs a context that is current on this thread, so a failure of either step ends
  // the lookup with an empty name.
  if (!context.create() || !context.makeCurrent(&surface)) {
    return {};
  }
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  // The text is copied while the context is still current; a null answer becomes an empty name.
  std::wstring renderer = name != nullptr ? QString::fromUtf8(name).toStdWString() : L"";
  context.doneCurrent();
  return renderer;
}

}  // namespace

// Builds the stream, connects its two renders to the instance and stores the stream pointer last.
// When Init fails the instance has not been changed, so it gains neither a stream nor a surface.
bool CreateEngine(PlayerInstance* instance) {
  auto* stream = new PullStream();
  // The instance and the callbacks are in place before Init, so whatever starts there already has
  // somewhere to report.
  stream->set_instance(instance);
  stream->set_error_callback(&Error);
  stream->set_state_callback(&State);
  stream->set_stats_callback(&Stats);
  stream->set_key_callback(&Key);
  stream->set_user_data_callback(&UserData);
  stream->set_failure_callback(&ConnectFailure);
  if (!stream->Init()) {
    stream->UnInit();
    delete stream;
    return false;
  }
  AudioRender* audio = stream->audio_render();
  audio->set_instance(instance);
  audio->set_state_callback(&State);
  audio->set_waveform_callback(&AudioWaveformData);

  VideoRender* video = stream->video_render();
  video->set_instance(instance);
  video->set_state_callback(&State);
  instance->listener.delegate = instance->view;
  video->set_surface_reset_callback(&VideoSurfaceReset);
  video->set_surface_restore_callback(&VideoSurfaceRestore);
  video->set_render_frame_callback(&VideoRenderFrame);
  auto surface = std::make_unique<VideoSurfaceGL>();
  // The raw pointer is taken before the move empties the unique_ptr. The render owns the surface
  // from then on; the instance only borrows it, and DestroyEngine clears the borrowed pointer.
  instance->surface = surface.get();
  video->set_surface(std::move(surface));
  instance->pull_stream = stream;
  return true;
}

// The order matters: stop and uninitialise the stream, clear the borrowed pointers, then delete. A
// second call finds a null stream and returns at once.
void DestroyEngine(PlayerInstance* instance) {
  PullStream* stream = instance->pull_stream;
  if (stream == nullptr) {
    return;
  }
  stream->Stop();
  stream->UnInit();
  // Every engine thread has ended: nothing reads these any more.
  instance->pull_stream = nullptr;
  instance->surface = nullptr;
  delete stream;
}

// Needs the surface made by CreateEngine and returns false without one. The listener is connected
// and the surface prepared only after the GL window has been initialised.
bool AttachVideoWindow(PlayerInstance* instance, VideoWindow* window) {
  VideoSurfaceGL* surface = instance->surface;
  if (surface == nullptr) {
    return false;
  }
  surface->SetWindow(window);
  if (!surface->InitGLWindow()) {
    return false;
  }
  surface->SetCallback(&instance->listener);
  surface->Prepare();
  return true;
}

void PrepareVideoSurface(PlayerInstance* instance) {
  if (instance != nullptr && instance->surface != nullptr) {
    instance->surface->Prepare();
  }
}

// The instance must not be null here; only a missing surface is tolerated. Both sizes are stored
// before GetViewports runs, so it never sees a new width with an old height.
void SetSurfaceClientSize(PlayerInstance* instance, int width, int height) {
  if (VideoSurfaceGL* surface = instance->surface) {
    surface->set_client_width(width);
    surface->set_client_height(height);
    surface->GetViewports(nullptr, nullptr);
  }
}

void SetSurfaceReady(PlayerInstance* instance, bool ready) {
  if (instance != nullptr && instance->surface != nullptr) {
    instance->surface->SetReady(ready);
  }
}

void AbortSurface(PlayerInstance* instance) {
  if (instance != nullptr && instance->surface != nullptr) {
    instance->surface->Abort();
  }
}

// Reads the volume back after setting it, so the caller learns what the render holds rather than
// what was asked for. On false, `applied` is left untouched; on success it must point to valid
// storage.
bool SetRenderVolume(PlayerInstance* instance, uint16_t volume, uint16_t* applied) {
  if (instance == nullptr || instance->pull_stream == nullptr) {
    return false;
  }
  AudioRender* render = instance->pull_stream->audio_render();
  if (render == nullptr) {
    return false;
  }
  render->SetVolume(volume);
  *applied = render->volume();
  return true;
}

bool SetRenderMute(PlayerInstance* instance, bool mute) {
  if (instance == nullptr || instance->pull_stream == nullptr) {
    return false;
  }
  AudioRender* render = instance->pull_stream->audio_render();
  if (render == nullptr) {
    return false;
  }
  mute ? render->SetMute() : render->SetUnMute();
  return true;
}

bool InitAudioOutput() {
  return AudioRender::InitOutput();
}

void UnInitAudioOutput() {
  AudioRender::UnInitOutput();
}

// Builds one public object for each decoder entry, copying its texts and GPU names. Objects are
// appended, so an instance that was filled before needs ClearCatalogue first.
void FillCatalogue(PlayerInstance* instance) {
  const std::wstring renderer = PresenterRendererName();
  // An empty name is passed as null. Otherwise the pointer refers to the local string, which lives
  // until this function returns.
  VideoDecoder::GetCodecLists(instance->codecs, renderer.empty() ? nullptr : renderer.c_str());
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
  // Assigned after the loop, so codec_list receives the complete set.
  instance->codec_list = instance->codec_objects;
}

// The instance owns the raw entries and deletes them before dropping the pointers. The public
// objects are reference-counted, so one that a caller still holds outlives this call.
void ClearCatalogue(PlayerInstance* instance) {
  for (talvor::video::VideoCodec* entry : instance->codecs) {
    delete entry;
  }
  instance->codecs.clear();
  instance->codec_objects.clear();
  instance->codec_list.clear();
}
