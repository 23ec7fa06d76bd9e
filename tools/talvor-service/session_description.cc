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

constexpr char kApiVersion[] = "0.1";
constexpr size_t kKeyBufferSize = 256;
constexpr int kKeyBlobLength = 16;
constexpr uint8_t kOpusPayloadType = 111;
constexpr uint8_t kH264PayloadType = 96;
constexpr uint8_t kAv1PayloadType = 98;
constexpr int kAudioClockKhz = 48;
constexpr int kVideoClockKhz = 90;

std::string Base58Text(const uint8_t* bytes, int size, const char* alphabet) {
  Base58 base58;
  base58.alphabet = alphabet;
  unsigned char text[256] = {};
  base58.Encode(bytes, size, text, sizeof(text));
  return reinterpret_cast<const char*>(text);
}

void AddLine(std::string* sdp, std::string_view line) {
  sdp->append(line);
  sdp->append("\r\n");
}

std::string Format(const char* format, auto... values) {
  char line[512];
  std::snprintf(line, sizeof(line), format, values...);
  return line;
}

// Random SSRC, master key and a random join point: a counter in the first
// 65536 wraps, any sequence number.
bool NewMediaKeys(MediaKeys* media) {
  uint8_t random[4 + 6];
  if (!crypto::RandomBytes(media->master_key, kMasterKeyLength) ||
      !crypto::RandomBytes(random, sizeof(random))) {
    return false;
  }
  std::memcpy(&media->ssrc, random, 4);
  media->initial_index = ((static_cast<uint64_t>(random[4]) << 8 | random[5]) << 16) |
                         (static_cast<uint64_t>(random[6]) << 8 | random[7]);
  return true;
}

// "a=crypto:" and "a=num:" for `media`: the master key wrapped with `aes_key`
// under the key blob's IV, and the initial index in the SDP number alphabet.
bool AddKeyLines(std::string* sdp,
                 const MediaKeys& media,
                 const uint8_t* aes_key,
                 const uint8_t* iv) {
  uint8_t wrapped[kMasterKeyLength];
  if (!crypto::AesGcmEncrypt(aes_key, iv, media.master_key, kMasterKeyLength, wrapped)) {
    return false;
  }
  if (!media.crypto_suite.empty()) {
    AddLine(sdp, "a=crypto:1 " + media.crypto_suite +
                     " inline:" + Base64Encode(wrapped, sizeof(wrapped)));
  }
  crypto::Secret<kKeyBufferSize> num_alphabet;
  GetStreamingSDPNumHashKey(kApiVersion, num_alphabet.text());
  const std::string index = std::to_string(media.initial_index);
  AddLine(sdp, "a=num:" + Base58Text(reinterpret_cast<const uint8_t*>(index.data()),
                                     static_cast<int>(index.size()), num_alphabet.text()));
  return true;
}

void AddMediaHead(std::string* sdp,
                  const char* kind,
                  const MediaKeys& media,
                  int clock_rate,
                  int channels) {
  AddLine(sdp, Format("m=%s 9 RTP/SAVP %u", kind, media.payload_type));
  AddLine(sdp, channels > 0 ? Format("a=rtpmap:%u %s/%d/%d", media.payload_type,
                                     media.encoding_name.c_str(), clock_rate, channels)
                            : Format("a=rtpmap:%u %s/%d", media.payload_type,
                                     media.encoding_name.c_str(), clock_rate));
}

// RFC 6184 §8.1: profile-level-id is SPS bytes 1 to 3.
void AddH264Parameters(std::string* sdp, const StreamConfig& stream, uint8_t payload_type) {
  std::string line = Format("a=fmtp:%u packetization-mode=1", payload_type);
  if (stream.sps.size() >= 4) {
    line += Format(";profile-level-id=%02x%02x%02x", stream.sps[1], stream.sps[2], stream.sps[3]);
  }
  if (!stream.sps.empty() && !stream.pps.empty()) {
    line += ";sprop-parameter-sets=" + Base64Encode(stream.sps.data(), stream.sps.size()) + "," +
            Base64Encode(stream.pps.data(), stream.pps.size());
  }
  AddLine(sdp, line);
}

// The playback ranges: configured, or the requested window clipped to the
// recording, in each medium's RTP clock.
void AddPlaybackLines(std::string* sdp, const PullRequest& request) {
  const StreamConfig& stream = *request.stream;
  AddLine(sdp, Format("a=duration:%" PRId64, stream.duration_ms));
  TimestampRange presentation = stream.presentation_range.value_or(TimestampRange{});
  AddLine(sdp, Format("a=presentation-timestamp-range:%" PRId64 "/%" PRId64,
                      presentation.audio_start, presentation.video_start));
  TimestampRange range;
  if (stream.timestamp_range) {
    range = *stream.timestamp_range;
  } else {
    const int64_t start_ms = std::clamp<int64_t>(request.start_timestamp, 0, stream.duration_ms);
    const int64_t end_ms = std::clamp<int64_t>(request.end_timestamp, start_ms, stream.duration_ms);
    range = {start_ms * kAudioClockKhz, start_ms * kVideoClockKhz, end_ms * kAudioClockKhz,
             end_ms * kVideoClockKhz};
  }
  AddLine(sdp, Format("a=timestamp-range:%" PRId64 "/%" PRId64 "-%" PRId64 "/%" PRId64,
                      range.audio_start, range.video_start, range.audio_end, range.video_end));
}

}  // namespace

MediaKeys::~MediaKeys() {
  crypto::Wipe(master_key, sizeof(master_key));
}

MediaKeys::MediaKeys(const MediaKeys& other) {
  *this = other;
}

MediaKeys& MediaKeys::operator=(const MediaKeys& other) {
  if (this != &other) {
    media_type = other.media_type;
    payload_type = other.payload_type;
    encoding_name = other.encoding_name;
    ssrc = other.ssrc;
    crypto_suite = other.crypto_suite;
    srtp = other.srtp;
    std::memcpy(master_key, other.master_key, sizeof(master_key));
    initial_index = other.initial_index;
  }
  return *this;
}

bool BuildSessionDescription(const PullRequest& request, SessionDescription* out) {
  const StreamConfig& stream = *request.stream;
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
  out->media.clear();
  AddLine(&sdp, "v=0");
  AddLine(&sdp, "o=- 0 0 IN IP4 127.0.0.1");
  AddLine(&sdp, "s=Talvor development stream");
  AddLine(&sdp, "t=0 0");
  const bool playback = stream.type == talvor::StreamType::Playback;
  AddLine(&sdp, playback ? "a=type:playback" : "a=type:live");
  AddLine(&sdp, "a=key:" + Base58Text(key_blob, sizeof(key_blob), sdp_alphabet.text()));
  if (playback) {
    AddPlaybackLines(&sdp, request);
  }

  if (stream.audio) {
    MediaKeys audio;
    audio.media_type = talvor::MediaType::Audio;
    audio.payload_type = kOpusPayloadType;
    audio.encoding_name = "opus";
    audio.crypto_suite = stream.audio_suite;
    audio.srtp = true;
    if (!NewMediaKeys(&audio)) {
      return false;
    }
    AddMediaHead(&sdp, "audio", audio, kAudioClockKhz * 1000, 2);
    AddLine(&sdp, Format("a=ssrc:%u", audio.ssrc));
    if (!AddKeyLines(&sdp, audio, aes_key.data(), key_blob)) {
      return false;
    }
    out->media.push_back(audio);
  }

  if (stream.video != talvor::VideoCodingFormat::None) {
    MediaKeys video;
    video.media_type = talvor::MediaType::Video;
    const bool h264 = stream.video == talvor::VideoCodingFormat::H264;
    video.payload_type = h264 ? kH264PayloadType : kAv1PayloadType;
    video.encoding_name = h264 ? "H264" : "AV1";
    video.crypto_suite = stream.video_suite;
    video.srtp = stream.video_suite == kVideoSuite80;
    if (!NewMediaKeys(&video)) {
      return false;
    }
    AddMediaHead(&sdp, "video", video, kVideoClockKhz * 1000, 0);
    if (h264) {
      AddH264Parameters(&sdp, stream, video.payload_type);
    }
    AddLine(&sdp, Format("a=ssrc:%u", video.ssrc));
    if (!AddKeyLines(&sdp, video, aes_key.data(), key_blob)) {
      return false;
    }
    AddLine(&sdp, Format("a=orientation:%d", stream.orientation));
    AddLine(&sdp, Format("a=rotate:%d", stream.rotate));
    AddLine(&sdp, Format("a=mirror-horizontal:%d", stream.mirror_horizontal));
    AddLine(&sdp, Format("a=mirror-vertical:%d", stream.mirror_vertical));
    out->media.push_back(video);
  }
  crypto::Wipe(key_blob, sizeof(key_blob));
  return true;
}

}  // namespace service
