/*
 * Draws fresh SRTP keys for a stream's media and writes the SDP text that announces them to the
 * client. NewMediaKeys runs first and fills one entry per medium; BuildSessionDescription then
 * takes that list, draws the key blob, derives the wrapping key, and writes the session lines
 * followed by one block per medium. The helpers append to a single string, so the order of calls
 * is the order of lines in the SDP. A false result means the text may be incomplete and must not
 * be sent.
 */
#include "session_description.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base58.h"
#include "base64.h"
#include "crypto.h"
#include "keys_obfuscator.h"

namespace service {
namespace {

// The streaming key and both Base58 alphabets are fetched with this one version, so changing it
// changes all three together.
constexpr char kApiVersion[] = "0.1";
// The key getters are given a pointer and no length, so this must hold the longest text they
// write.
constexpr size_t kKeyBufferSize = 256;
constexpr int kKeyBlobLength = 16;
constexpr uint8_t kOpusPayloadType = 111;
// Also the mark by which BuildSessionDescription recognises H.264, so it must stay different from
// the AV1 number.
constexpr uint8_t kH264PayloadType = 96;
constexpr uint8_t kAv1PayloadType = 98;
constexpr int kAudioClockKhz = 48;
constexpr int kVideoClockKhz = 90;

// The result is read back as a C string and ends at the first zero byte. 16 input bytes need at
// most 22 Base58 characters, far below the buffer's 256.
std::string Base58Text(const uint8_t* bytes, int size, const char* alphabet) {
  Base58 base58;
  base58.alphabet = alphabet;
  unsigned char text[256] = {};
  base58.Encode(bytes, size, text, sizeof(text));
  return reinterpret_cast<const char*>(text);
}

// SDP lines end in CRLF; `line` must not bring its own ending.
void AddLine(std::string* sdp, std::string_view line) {
  sdp->append(line);
  sdp->append("\r\n");
}

// Cuts the result at 511 characters without notice, so text of unbounded length is joined as
// std::string instead. The values go through C varargs: pass c_str(), not a std::string.
std::string Format(const char* format, auto... values) {
  char line[512];
  std::snprintf(line, sizeof(line), format, values...);
  return line;
}

// "a=crypto:" and "a=num:" for `media`: the master key wrapped with `aes_key`
// under the key blob's IV, and the initial index in the SDP number alphabet.
bool AddKeyLines(std::string* sdp,
                 const MediaKeys& media,
                 const uint8_t* aes_key,
                 const uint8_t* iv) {
  const media::ChannelParams& channel = media.channel;
  uint8_t wrapped[media::kMasterKeySize];
  // Runs even when no suite is announced, so a cipher failure is reported in that case too, before
  // either key line is added.
  if (!crypto::AesGcmEncrypt(aes_key, iv, channel.master_key.data(), channel.master_key.size(),
                             wrapped)) {
    return false;
  }
  if (!media.crypto_suite.empty()) {
    // GCM keeps the length of its input: 30 bytes stay 30 and become 40 Base64 characters without
    // padding.
    AddLine(sdp, "a=crypto:1 " + media.crypto_suite +
                     " inline:" + Base64Encode(wrapped, sizeof(wrapped)));
  }
  crypto::Secret<kKeyBufferSize> num_alphabet;
  GetStreamingSDPNumHashKey(kApiVersion, num_alphabet.text());
  // The digits are encoded as characters, not as a binary number: index 258 is passed on as the
  // three bytes 0x32 0x35 0x38.
  const std::string index = std::to_string(channel.initial_index);
  AddLine(sdp, "a=num:" + Base58Text(reinterpret_cast<const uint8_t*>(index.data()),
                                     static_cast<int>(index.size()), num_alphabet.text()));
  return true;
}

// Opens a medium's block, so it must come before the medium's other lines. With `channels` 0 the
// rtpmap has no channel part: audio gives "opus/48000/2", H.264 gives "H264/90000". Port 9 is the
// discard port, as the media uses no port of its own.
void AddMediaHead(std::string* sdp,
                  const char* kind,
                  const MediaKeys& media,
                  int clock_rate,
                  int channels) {
  const unsigned payload_type = media.channel.payload_type;
  AddLine(sdp, Format("m=%s 9 RTP/SAVP %u", kind, payload_type));
  AddLine(sdp, channels > 0 ? Format("a=rtpmap:%u %s/%d/%d", payload_type,
                                     media.encoding_name.c_str(), clock_rate, channels)
                            : Format("a=rtpmap:%u %s/%d", payload_type, media.encoding_name.c_str(),
                                     clock_rate));
  AddLine(sdp, Format("a=ssrc:%u", media.channel.ssrc));
}

// RFC 6184 §8.1: profile-level-id is SPS bytes 1 to 3.
void AddH264Parameters(std::string* sdp, const media::SourceInfo& source, unsigned payload_type) {
  const std::vector<uint8_t>& sps = source.sps;
  const std::vector<uint8_t>& pps = source.pps;
  std::string line = Format("a=fmtp:%u packetization-mode=1", payload_type);
  // Byte 0 is the NAL header, so four bytes are needed to read three: an SPS starting 67 42 c0 1f
  // gives 42c01f.
  if (sps.size() >= 4) {
    line += Format(";profile-level-id=%02x%02x%02x", sps[1], sps[2], sps[3]);
  }
  // The attribute lists SPS and PPS as a pair, so it is left out if either is empty; the fmtp line
  // is still written.
  if (!sps.empty() && !pps.empty()) {
    line += ";sprop-parameter-sets=" + Base64Encode(sps.data(), sps.size()) + "," +
            Base64Encode(pps.data(), pps.size());
  }
  AddLine(sdp, line);
}

// Must be called before the first m= line: SDP attributes placed there apply to the whole session,
// later ones to a single medium.
void AddPlaybackLines(std::string* sdp, const media::SessionDescription& session) {
  AddLine(sdp, Format("a=duration:%" PRId64, session.duration_ms));
  AddLine(sdp, "a=presentation-timestamp-range:" + session.ranges.presentation_range());
  AddLine(sdp, "a=timestamp-range:" + session.ranges.timestamp_range());
}

}  // namespace

// On false, `out` may already hold the audio entry. A stream with neither audio nor video gives
// true and an empty list.
bool NewMediaKeys(const StreamConfig& stream,
                  media::VideoCodec video,
                  bool audio,
                  std::vector<MediaKeys>* out) {
  out->clear();
  if (audio) {
    MediaKeys keys;
    keys.media_type = talvor::MediaType::Audio;
    keys.encoding_name = "opus";
    keys.crypto_suite = stream.audio_suite;
    // The player unprotects audio with the 32-bit tag whatever is named.
    if (!media::RandomChannelParams(0, kOpusPayloadType, media::SrtpSuite::kAesCm128HmacSha1_32,
                                    &keys.channel)) {
      return false;
    }
    out->push_back(std::move(keys));
  }
  if (video != media::VideoCodec::kNone) {
    MediaKeys keys;
    keys.media_type = talvor::MediaType::Video;
    // Every codec other than H.264 and kNone is announced as AV1 from here on; a further codec
    // needs its own name and payload type.
    const bool h264 = video == media::VideoCodec::kH264;
    keys.encoding_name = h264 ? "H264" : "AV1";
    keys.crypto_suite = stream.video_suite;
    const media::SrtpSuite suite = stream.video_suite == kVideoSuite80
                                       ? media::SrtpSuite::kAesCm128HmacSha1_80
                                       : media::SrtpSuite::kNone;
    // The size is 1 after audio and 0 for video alone, so this must be read before the push_back
    // below.
    if (!media::RandomChannelParams(static_cast<uint8_t>(out->size()),
                                    h264 ? kH264PayloadType : kAv1PayloadType, suite,
                                    &keys.channel)) {
      return false;
    }
    out->push_back(std::move(keys));
  }
  return true;
}

// A failure of the random source or of the key derivation leaves `out` untouched; a later cipher
// failure leaves it filled but returns false.
bool BuildSessionDescription(const StreamConfig& stream,
                             std::vector<MediaKeys> media,
                             const media::SessionDescription& session,
                             SessionDescription* out) {
  uint8_t key_blob[kKeyBlobLength];
  if (!crypto::RandomBytes(key_blob, sizeof(key_blob))) {
    return false;
  }
  crypto::Secret<kKeyBufferSize> streaming_key;
  crypto::Secret<crypto::kAesKeyTextLength + 1> aes_key;
  crypto::Secret<kKeyBufferSize> sdp_alphabet;
  GetStreamingKey(kApiVersion, streaming_key.text());
  GetStreamingSDPHashKey(kApiVersion, sdp_alphabet.text());
  if (!crypto::DeriveAesKeyText(streaming_key.text(), aes_key.text())) {
    return false;
  }

  std::string& sdp = out->text;
  sdp.clear();
  // RFC 4566 fixes the order v, o, s, t, with attributes after them; "t=0 0" means a session
  // without time limits.
  AddLine(&sdp, "v=0");
  AddLine(&sdp, "o=- 0 0 IN IP4 127.0.0.1");
  AddLine(&sdp, "s=Talvor development stream");
  AddLine(&sdp, "t=0 0");
  const bool playback = stream.type == talvor::StreamType::Playback;
  AddLine(&sdp, playback ? "a=type:playback" : "a=type:live");
  // The client needs these bytes to unwrap the keys, so this must be the same blob that
  // AddKeyLines receives below.
  AddLine(&sdp, "a=key:" + Base58Text(key_blob, sizeof(key_blob), sdp_alphabet.text()));
  if (playback) {
    AddPlaybackLines(&sdp, session);
  }

  bool ok = true;
  for (const MediaKeys& keys : media) {
    if (keys.media_type == talvor::MediaType::Audio) {
      AddMediaHead(&sdp, "audio", keys, kAudioClockKhz * 1000, 2);
      // After one failure the short circuit skips the key lines of the remaining media, while
      // their other lines are still added.
      ok = ok && AddKeyLines(&sdp, keys, aes_key.data(), key_blob);
      continue;
    }
    AddMediaHead(&sdp, "video", keys, kVideoClockKhz * 1000, 0);
    if (keys.channel.payload_type == kH264PayloadType) {
      AddH264Parameters(&sdp, session.source, keys.channel.payload_type);
    }
    ok = ok && AddKeyLines(&sdp, keys, aes_key.data(), key_blob);
    AddLine(&sdp, Format("a=orientation:%d", stream.orientation));
    AddLine(&sdp, Format("a=rotate:%d", stream.rotate));
    AddLine(&sdp, Format("a=mirror-horizontal:%d", stream.mirror_horizontal));
    AddLine(&sdp, Format("a=mirror-vertical:%d", stream.mirror_vertical));
  }
  // Moved only now because the loop above reads it.
  out->media = std::move(media);
  crypto::Wipe(key_blob, sizeof(key_blob));
  return ok;
}

}  // namespace service
