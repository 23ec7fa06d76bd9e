/*
 * Forwards to the SrtpContext it owns; create_ctx clears first because Create refuses while a
 * session exists, and UpdateIndex succeeds without one.
 */
#include "srtp_channel.h"

SrtpChannel::~SrtpChannel() {
  UnInit();
}

bool SrtpChannel::Init() {
  return true;
}

void SrtpChannel::UnInit() {
  clear_ctx();
}

bool SrtpChannel::create_ctx(srtp_policy_t policy) {
  ctx_.Clear();
  return ctx_.Create(policy);
}

void SrtpChannel::clear_ctx() {
  ctx_.Clear();
}

bool SrtpChannel::UpdateIndex(unsigned long long index) {
  return ctx_.session() == nullptr || ctx_.UpdateIndex(index);
}
