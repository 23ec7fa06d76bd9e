#include "video/video_render.h"

bool VideoRender::Init() {
  return true;
}

void VideoRender::UnInit() {}

void VideoRender::Stop() {}
