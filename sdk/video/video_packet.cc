/*
 * Manages the SRTP context in ctx_, replacing it on each create and clearing it on destruction.
 */
#include "video/video_packet.h"

VideoPacket::~VideoPacket() {
  UnInit();
}

bool VideoPacket::Init() {
  return true;
}

void VideoPacket::UnInit() {
  clear_ctx();
}

bool VideoPacket::create_ctx(srtp_policy_t policy) {
  ctx_.Clear();
  return ctx_.Create(policy);
}

void VideoPacket::clear_ctx() {
  ctx_.Clear();
}

bool VideoPacket::UpdateIndex(unsigned long long index) {
  // Without a session, ctx_ is left untouched and the index counts as accepted.
  return ctx_.session() == nullptr || ctx_.UpdateIndex(index);
}
