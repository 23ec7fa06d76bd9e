/*
 * Keeps one SRTP context, cleared before each new policy and on destruction.
 */
#include "audio/audio_packet.h"

AudioPacket::~AudioPacket() {
  UnInit();
}

bool AudioPacket::Init() {
  return true;
}

void AudioPacket::UnInit() {
  clear_ctx();
}

bool AudioPacket::create_ctx(srtp_policy_t policy) {
  ctx_.Clear();
  return ctx_.Create(policy);
}

void AudioPacket::clear_ctx() {
  ctx_.Clear();
}

bool AudioPacket::UpdateIndex(unsigned long long index) {
  // Without a session there is nothing to update, which counts as success.
  return ctx_.session() == nullptr || ctx_.UpdateIndex(index);
}
