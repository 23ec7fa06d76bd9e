#include "audio/audio_packet.h"

bool AudioPacket::Init() {
  return true;
}

void AudioPacket::UnInit() {}
