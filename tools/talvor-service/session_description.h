// Builds the session description that the service sends after a checked
// request, from the per-medium keys that its media plane sends with.
//
// SDP layout (RFC 4566 lines, attributes of this service):
//   session:  a=type:, a=key: (Base58, SDP hash alphabet, of 16 random bytes
//             whose first 12 are the IV of the master-key wrapping), and for
//             recordings a=duration:, a=presentation-timestamp-range:,
//             a=timestamp-range: (the media session's window)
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

#include "media/media_session.h"
#include "media/rtp_channel.h"
#include "packet.h"
#include "service_config.h"

namespace service {

// One announced medium. Its channel parameters are the ones the media plane
// sends with: the SDP is written from them, never from copies.
struct MediaKeys {
  talvor::MediaType media_type = talvor::MediaType::Audio;
  std::string encoding_name;
  std::string crypto_suite;  // As announced; empty: no "a=crypto:" line.
  // SSRC, master key, initial index, payload type, interleaved channel, and
  // the suite the player unprotects with: always the 32-bit tag for audio,
  // for video the 80-bit tag only when announced, else none.
  media::ChannelParams channel;
};

struct SessionDescription {
  std::string text;
  std::vector<MediaKeys> media;  // In the order of the m= lines.
};

// Fresh keys for each medium `stream` carries, audio first, numbered as the
// m= lines will be. False when randomness fails.
bool NewMediaKeys(const StreamConfig& stream,
                  media::VideoCodec video,
                  bool audio,
                  std::vector<MediaKeys>* out);

// The SDP for `media` (from NewMediaKeys) with what the connection's media
// session tells: parameter sets, duration and playback ranges. False when
// randomness or the cipher fails.
bool BuildSessionDescription(const StreamConfig& stream,
                             std::vector<MediaKeys> media,
                             const media::SessionDescription& session,
                             SessionDescription* out);

}  // namespace service

#endif  // TOOLS_TALVOR_SERVICE_SESSION_DESCRIPTION_H_
