// Starts the SRTP library for a fuzz target and keeps one session open for
// the process. The library's NSS backend otherwise loads and unloads NSS's
// software token for every session it creates (about 7 ms each), which would
// be most of each input's time.

#ifndef TALVOR_FUZZ_SRTP_LIBRARY_H_
#define TALVOR_FUZZ_SRTP_LIBRARY_H_

#include <srtp2/srtp.h>

#include <cstdlib>

inline void StartSrtpLibrary() {
  if (srtp_init() != srtp_err_status_ok) {
    abort();
  }
  srtp_policy_t policy = {};
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  static unsigned char key[SRTP_AES_ICM_128_KEY_LEN_WSALT] = {};
  policy.key = key;
  policy.ssrc.type = ssrc_any_inbound;
  policy.window_size = 128;
  static srtp_t held = nullptr;  // Never freed: it keeps NSS up.
  if (srtp_create(&held, &policy) != srtp_err_status_ok) {
    abort();
  }
}

#endif  // TALVOR_FUZZ_SRTP_LIBRARY_H_
