#include "audio/audio_render.h"

bool AudioRender::Init() {
  return true;
}

void AudioRender::UnInit() {}

void AudioRender::Stop() {}
