#include "srtp_library.h"

#include <srtp2/srtp.h>

#include <cstdint>

#include "crypto.h"
#include "srtp_context.h"

namespace {

// Touched only by SrtpLibraryInit and SrtpLibraryShutdown (host thread).
srtp_t g_idle_session = nullptr;

}  // namespace

bool SrtpLibraryInit() {
  if (srtp_init() != srtp_err_status_ok) {
    return false;
  }
  // Never protects anything; a random key all the same, so that no fixed
  // key is ever built in.
  uint8_t key[SRTP_MAX_KEY_LEN] = {};
  if (crypto::RandomBytes(key, sizeof(key))) {
    const srtp_policy_t policy = ChannelPolicy(SrtpTag::k80, 0, key);
    if (srtp_create(&g_idle_session, &policy) != srtp_err_status_ok) {
      g_idle_session = nullptr;
    }
  }
  crypto::Wipe(key, sizeof(key));
  return true;
}

void SrtpLibraryShutdown() {
  if (g_idle_session != nullptr) {
    srtp_dealloc(g_idle_session);
    g_idle_session = nullptr;
  }
  srtp_shutdown();
}
