// Builds the session description that the service sends after a checked
// request, and the per-medium keys that its media plane sends with.
//
// SDP layout (RFC 4566 lines, attributes of this service):
//   session:  a=type:, a=key: (Base58, SDP hash alphabet, of 16 random bytes
//             whose first 12 are the IV of the master-key wrapping), and for
//             recordings a=duration:, a=presentation-timestamp-range:,
//             a=timestamp-range:
//   per medium (audio first, then video): m=, a=rtpmap:, a=fmtp: (H.264
//             sprop-parameter-sets), a=ssrc:, a=crypto: (Base64 of the 30-byte
//             master key and salt, AES-256-GCM under the key derived from the
//             streaming key), a=num: (Base58, SDP number alphabet, of the
//             decimal initial SRTP index), and for video a=orientation:,
//             a=rotate:, a=mirror-horizontal:, a=mirror-vertical:

#ifndef TOOLS_TALVOR_SERVICE_SESSION_DESCRIPTION_H_
#define TOOLS_TALVOR_SERVICE_SESSION_DESCRIPTION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "packet.h"
#include "pull_request.h"
#include "service_config.h"

namespace service {

inline constexpr int kMasterKeyLength = 30;  // 16-byte key, then 14-byte salt.

// One announced medium, as the media plane needs it. The master key is
// wiped when the record goes.
struct MediaKeys {
  MediaKeys() = default;
  ~MediaKeys();
  MediaKeys(const MediaKeys& other);
  MediaKeys& operator=(const MediaKeys& other);

  talvor::MediaType media_type = talvor::MediaType::Audio;
  uint8_t payload_type = 0;
  std::string encoding_name;
  uint32_t ssrc = 0;
  std::string crypto_suite;
  // Whether the player unprotects this medium: always for audio (with the
  // 32-bit tag), for video only with "AES_CM_128_HMAC_SHA1_80".
  bool srtp = false;
  uint8_t master_key[kMasterKeyLength] = {};
  uint64_t initial_index = 0;  // 48-bit SRTP index of the first packet.
};

struct SessionDescription {
  std::string text;
  std::vector<MediaKeys> media;  // In the order of the m= lines.
};

// False when randomness or the cipher fails.
bool BuildSessionDescription(const PullRequest& request, SessionDescription* out);

}  // namespace service

#endif  // TOOLS_TALVOR_SERVICE_SESSION_DESCRIPTION_H_
