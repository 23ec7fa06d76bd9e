#include "video/video_packet.h"

bool VideoPacket::Init() {
  return true;
}

void VideoPacket::UnInit() {}
