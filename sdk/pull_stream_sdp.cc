#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio_packet.h"
#include "audio/audio_render.h"
#include "base58.h"
#include "base64.h"
#include "char_impl.h"
#include "crypto.h"
#include "globals.h"
#include "keys_obfuscator.h"
#include "pull_stream.h"
#include "srtp_context.h"
#include "video/video_packet.h"
#include "video/video_render.h"

namespace {

constexpr char kApiVersion[] = "0.1";
constexpr char kVideoSrtpSuite[] = "AES_CM_128_HMAC_SHA1_80";
constexpr long long kTextBytes = 8192;
constexpr int kTokenBytes = 256;  // Every token is read with a limit of 255 characters.
constexpr int kMasterKeyBytes = 30;
constexpr int kMaxSections = 2;
// Timeline values (RTP timestamps, milliseconds of duration) beyond this are
// refused: the renders add 32-bit steps to them for as long as a stream
// plays, which must not reach the end of the 64-bit range. 2^52 ticks of the
// 90 kHz clock are some 1500 years.
constexpr int64_t kMaxTimelineValue = int64_t{1} << 52;

using Token = char[kTokenBytes];

// A decimal value the way "%d" reads it, held to the 32-bit range.
int32_t ToInt32(const char* text) {
  const long long value = strtoll(text, nullptr, 10);
  if (value > INT32_MAX) {
    return INT32_MAX;
  }
  return value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// A decimal timeline value at `*text`, moving `*text` past it. False for no
// digits, a value out of 0..kMaxTimelineValue, or one that overflows.
bool ReadTimelineValue(const char** text, int64_t* value) {
  char* end = nullptr;
  errno = 0;
  const long long read = strtoll(*text, &end, 10);
  if (end == *text || errno == ERANGE || read < 0 || read > kMaxTimelineValue) {
    return false;
  }
  *text = end;
  *value = read;
  return true;
}

// Reads values separated by the characters of `separators` (one between each
// pair) into `values`, as far as they read; the rest are left as they are.
// A value out of range ends the reading and leaves that value and the rest.
void ReadTimelineValues(const char* text, const char* separators, int64_t* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      if (*text != separators[i - 1]) {
        return;
      }
      ++text;
    }
    if (!ReadTimelineValue(&text, &values[i])) {
      return;
    }
  }
}

// Copies `src`, cut to fit, replacing the whole previous content.
void CopyText(char* dst, size_t capacity, const char* src) {
  const size_t length = strnlen(src, capacity - 1);
  memcpy(dst, src, length);
  dst[length] = '\0';
}

// A protected section needs a master key: an all-zero one is what a section
// without a (usable) crypto line holds, and it would be a key anyone knows.
bool HasMasterKey(const MediaDescription& section) {
  for (int i = 0; i < kMasterKeyBytes; ++i) {
    if (section.master_key[i] != 0) {
      return true;
    }
  }
  return false;
}

// Audio is always protected; video only when it names the SRTP suite (other
// video arrives unprotected). A protected section without a key is refused
// like a section of an unknown kind.
bool IsUsableSection(const MediaDescription& section) {
  if (section.media_type == static_cast<int32_t>(talvor::MediaType::Audio)) {
    return HasMasterKey(section);
  }
  if (section.media_type == static_cast<int32_t>(talvor::MediaType::Video)) {
    return strcmp(section.crypto_suite, kVideoSrtpSuite) != 0 || HasMasterKey(section);
  }
  return true;
}

bool EndsWith(const char* text, const char* suffix) {
  const size_t text_length = strlen(text);
  const size_t suffix_length = strlen(suffix);
  return text_length >= suffix_length && strcmp(text + text_length - suffix_length, suffix) == 0;
}

// Everything one pass over the description's lines accumulates. Key
// material in it is wiped when it goes.
struct SdpLines {
  MediaDescription sections[kMaxSections] = {};
  int current = 0;
  int count = 0;
  crypto::Secret<kTokenBytes> decoded_key;  // The last "a=key:", decoded.
  crypto::Secret<crypto::kAesKeyTextLength + 1> aes_key;
  crypto::Secret<kTokenBytes> sdp_alphabet;
  crypto::Secret<kTokenBytes> number_alphabet;
  Token type_word = {};
  Token presentation_range = {};
  Token timestamp_range = {};
  int64_t duration = -1;  // -1: no duration line.

  ~SdpLines() { crypto::Wipe(sections, sizeof(sections)); }
  MediaDescription& section() { return sections[current]; }
};

// Base58 of `text` with `alphabet` into `out` (cleared first); false when
// the text is not Base58 of that alphabet or decodes to 256 bytes or more.
bool DecodeBase58(const char* text, const char* alphabet, uint8_t* out, int out_size) {
  Base58 base58;
  base58.alphabet = alphabet;
  uint8_t decoded[kTokenBytes] = {};
  const int length = base58.Decode(reinterpret_cast<const unsigned char*>(text),
                                   static_cast<int>(strlen(text)), decoded, sizeof(decoded));
  const bool ok = length >= 0 && length < static_cast<int>(sizeof(decoded));
  if (ok) {
    memset(out, 0, out_size);
    memcpy(out, decoded, length);
  }
  crypto::Wipe(decoded, sizeof(decoded));
  return ok;
}

// "a=crypto:<tag> <suite> inline:<key parameters>": the key parameters are
// Base64 of the master key and salt, AES-256-GCM-encrypted under the
// streaming key with the last "a=key:" as IV. False only when the cipher fails.
bool ReadCryptoLine(const char* line, SdpLines* sdp) {
  Token tag;
  Token suite;
  Token key_parameters;
  if (sscanf(line, "a=crypto:%255s %255s inline:%255[^\r\n]", tag, suite, key_parameters) != 3) {
    return true;
  }
  crypto::Secret<kTokenBytes> key;  // 255 Base64 characters give at most 191 bytes.
  const int length = Base64Decode(key_parameters, key.text());
  if (!crypto::AesGcmDecrypt(sdp->aes_key.data(), sdp->decoded_key.data(), key.data(), length,
                             key.data())) {
    return false;
  }
  CopyText(sdp->section().crypto_suite, sizeof(sdp->section().crypto_suite), suite);
  // Key parameters too short for a master key and salt leave no key at all
  // rather than one padded with zeros.
  memset(sdp->section().master_key, 0, sizeof(sdp->section().master_key));
  if (length >= kMasterKeyBytes) {
    memcpy(sdp->section().master_key, key.data(), kMasterKeyBytes);
  }
  return true;
}

void ReadMediaLine(const char* line, SdpLines* sdp, bool* stop) {
  Token media;
  Token port;
  Token protocol;
  Token format;
  if (sscanf(line, "m=%255s %255s %255s %255s", media, port, protocol, format) != 4) {
    return;
  }
  if (sdp->count == kMaxSections) {
    *stop = true;  // A third section ends the description.
    return;
  }
  sdp->current = sdp->count++;
  MediaDescription& section = sdp->section();
  section.media_type = strcmp(media, "video") == 0 ? static_cast<int32_t>(talvor::MediaType::Video)
                       : strcmp(media, "audio") == 0
                           ? static_cast<int32_t>(talvor::MediaType::Audio)
                           : 0;
  section.payload_type = static_cast<uint8_t>(ToInt32(format));
}

void ReadRtpmapLine(const char* line, SdpLines* sdp) {
  Token payload_type;
  Token name;
  Token clock_rate;
  Token channels;
  MediaDescription& section = sdp->section();
  if (sscanf(line, "a=rtpmap:%255s %255[^/]/%255[^/]/%255[^\n]", payload_type, name, clock_rate,
             channels) == 4) {
    CopyText(section.encoding_name, sizeof(section.encoding_name), name);
    section.clock_rate = ToInt32(clock_rate);
    section.channel_count = ToInt32(channels);
  } else if (sscanf(line, "a=rtpmap:%255s %255[^/]/%255[^\n]", payload_type, name, clock_rate) ==
             3) {
    CopyText(section.encoding_name, sizeof(section.encoding_name), name);
    section.clock_rate = ToInt32(clock_rate);
  }
}

void ReadSessionLines(const char* line, SdpLines* sdp) {
  Token token;
  if (sscanf(line, "a=key:%255[^\r\n]", token) == 1) {
    DecodeBase58(token, sdp->sdp_alphabet.text(), sdp->decoded_key.data(), kTokenBytes);
  }
  if (sscanf(line, "a=type:%255s", token) == 1) {
    CopyText(sdp->type_word, sizeof(sdp->type_word), token);
  }
  if (strncmp(line, "a=duration:", 11) == 0) {
    const char* value = line + 11;
    while (*value == ' ' || *value == '\t') {
      ++value;
    }
    int64_t duration = 0;
    if (ReadTimelineValue(&value, &duration)) {
      sdp->duration = duration;
    }
  }
  if (sscanf(line, "a=presentation-timestamp-range:%255s", token) == 1) {
    CopyText(sdp->presentation_range, sizeof(sdp->presentation_range), token);
  }
  if (sscanf(line, "a=timestamp-range:%255s", token) == 1) {
    CopyText(sdp->timestamp_range, sizeof(sdp->timestamp_range), token);
  }
}

void ReadPictureLines(const char* line, SdpLines* sdp) {
  Token token;
  MediaDescription& section = sdp->section();
  if (sscanf(line, "a=orientation:%255s", token) == 1) {
    section.orientation = ToInt32(token);
  }
  if (sscanf(line, "a=rotate:%255s", token) == 1) {
    section.rotation = ToInt32(token);
  }
  // Mirroring is only ever switched on.
  if (sscanf(line, "a=mirror-horizontal:%255s", token) == 1 && ToInt32(token) == 1) {
    section.mirror_horizontal = 1;
  }
  if (sscanf(line, "a=mirror-vertical:%255s", token) == 1 && ToInt32(token) == 1) {
    section.mirror_vertical = 1;
  }
}

void ReadStreamLines(const char* line, SdpLines* sdp) {
  Token format;
  Token token;
  MediaDescription& section = sdp->section();
  if (sscanf(line, "a=fmtp:%255s %255[^\r\n]", format, token) == 2) {
    CopyText(section.format_parameters, sizeof(section.format_parameters), token);
  }
  if (sscanf(line, "a=num:%255s", token) == 1) {
    uint8_t number[kTokenBytes] = {};
    if (DecodeBase58(token, sdp->number_alphabet.text(), number, sizeof(number))) {
      section.initial_index = strtoull(reinterpret_cast<const char*>(number), nullptr, 10);
    }
  }
  if (sscanf(line, "a=ssrc:%255s", token) == 1) {
    section.ssrc = static_cast<uint32_t>(strtoull(token, nullptr, 10));
  }
}

struct ParameterSets {
  uint8_t sps[VideoRender::kParameterSetCapacity];
  int sps_size;
  uint8_t pps[VideoRender::kParameterSetCapacity];
  int pps_size;
};

// The parameter sets of "sprop-parameter-sets=<SPS>,<PPS>" (RFC 6184 §8.1)
// among the ";"-separated format parameters.
void ReadParameterSets(const char* format_parameters, ParameterSets* setup) {
  char parameters[sizeof(MediaDescription::format_parameters)];
  CopyText(parameters, sizeof(parameters), format_parameters);
  char* saved = nullptr;
  for (char* piece = strtok_r(parameters, ";", &saved); piece != nullptr;
       piece = strtok_r(nullptr, ";", &saved)) {
    Token name;
    Token value;
    Token first;
    Token second;
    if (sscanf(piece, "%255[^=]=%255[^\n]", name, value) != 2 ||
        !EndsWith(name, "sprop-parameter-sets") ||
        sscanf(value, "%255[^,],%255s", first, second) != 2) {
      continue;
    }
    memset(setup->sps, 0, sizeof(setup->sps));
    memset(setup->pps, 0, sizeof(setup->pps));
    setup->sps_size = Base64Decode(first, reinterpret_cast<char*>(setup->sps));
    setup->pps_size = Base64Decode(second, reinterpret_cast<char*>(setup->pps));
  }
}

}  // namespace

bool PullStream::ParseSdp(const char* text) {
  impl::Char work(kTextBytes);
  if (work.get() == nullptr) {
    return false;
  }
  SdpLines sdp;
  GetStreamingKey(kApiVersion, work.get());
  const bool derived = crypto::DeriveAesKeyText(work.get(), sdp.aes_key.text());
  crypto::Wipe(work.get(), static_cast<size_t>(work.length()));
  if (!derived) {
    return false;
  }
  GetStreamingSDPHashKey(kApiVersion, sdp.sdp_alphabet.text());
  GetStreamingSDPNumHashKey(kApiVersion, sdp.number_alphabet.text());

  // A text of 8192 bytes or more is not taken: it reads as empty.
  if (text != nullptr && strnlen(text, kTextBytes) < static_cast<size_t>(kTextBytes)) {
    work.set(text, static_cast<long long>(strlen(text)));
  }
  char* saved = nullptr;
  bool stop = false;
  for (char* line = strtok_r(work.get(), "\r\n", &saved); line != nullptr && !stop;
       line = strtok_r(nullptr, "\r\n", &saved)) {
    ReadSessionLines(line, &sdp);
    ReadMediaLine(line, &sdp, &stop);
    if (stop) {
      break;
    }
    ReadPictureLines(line, &sdp);
    ReadRtpmapLine(line, &sdp);
    ReadStreamLines(line, &sdp);
    if (!ReadCryptoLine(line, &sdp)) {
      return false;
    }
  }
  ApplySdp(sdp.sections, sdp.count, sdp.type_word, sdp.duration, sdp.presentation_range,
           sdp.timestamp_range);
  return true;
}

void PullStream::ApplySdp(const MediaDescription* sections,
                          int count,
                          const char* type_word,
                          int64_t duration,
                          const char* presentation_range,
                          const char* timestamp_range) {
  stream_type_ =
      strcmp(type_word, "playback") == 0 ? talvor::StreamType::Playback : talvor::StreamType::Live;
  if (duration >= 0) {
    duration_ = duration;
  }
  // presentation "<audio>/<video>", range "<audio>/<video>-<audio>/<video>".
  int64_t presentation[2] = {};
  ReadTimelineValues(presentation_range, "/", presentation, 2);
  int64_t range[4] = {};
  ReadTimelineValues(timestamp_range, "/-/", range, 4);
  const int64_t audio_presentation = presentation[0];
  const int64_t video_presentation = presentation[1];
  const int64_t audio_start = range[0];
  const int64_t video_start = range[1];
  const int64_t audio_end = range[2];
  const int64_t video_end = range[3];
  if (audio_render_ != nullptr) {
    audio_render_->SetTimeline(audio_presentation, audio_start, audio_end);
  }
  if (video_render_ != nullptr) {
    video_render_->SetTimeline(video_presentation, video_start, video_end);
  }

  for (int i = 0; i < kMaxSections; ++i) {
    // Entries of sections this description does not have are cleared, so
    // nothing of an earlier connection's table is left behind.
    media_[i] = MediaDescription{};
    if (i >= count) {
      continue;
    }
    const MediaDescription& section = sections[i];
    MediaDescription& entry = media_[i];
    entry.media_type = section.media_type;
    entry.payload_type = section.payload_type;
    CopyText(entry.encoding_name, sizeof(entry.encoding_name), section.encoding_name);
    entry.clock_rate = section.clock_rate;
    entry.channel_count = section.channel_count;
    CopyText(entry.crypto_suite, sizeof(entry.crypto_suite), section.crypto_suite);
    if (!IsUsableSection(section)) {
      entry.media_type = 0;
      continue;
    }
    if (section.media_type == static_cast<int32_t>(talvor::MediaType::Audio)) {
      SetUpAudio(section);
    } else if (section.media_type == static_cast<int32_t>(talvor::MediaType::Video)) {
      SetUpVideo(section);
    }
  }
}

void PullStream::SetUpAudio(const MediaDescription& section) {
  if (audio_packet_ == nullptr) {
    return;
  }
  audio_packet_->set_ssrc(section.ssrc);
  // Audio is always protected with the 32-bit tag, whatever suite it names.
  const srtp_policy_t policy =
      ChannelPolicy(SrtpTag::k32, audio_packet_->ssrc(), section.master_key);
  if (!g_init) {
    return;
  }
  audio_packet_->clear_ctx();
  if (audio_packet_->create_ctx(policy) && audio_packet_->UpdateIndex(section.initial_index)) {
    has_audio_ = true;
  } else {
    audio_packet_->clear_ctx();
  }
}

void PullStream::SetUpVideo(const MediaDescription& section) {
  if (video_packet_ != nullptr) {
    video_packet_->set_ssrc(section.ssrc);
    if (strcmp(section.crypto_suite, kVideoSrtpSuite) == 0) {
      const srtp_policy_t policy =
          ChannelPolicy(SrtpTag::k80, video_packet_->ssrc(), section.master_key);
      if (g_init) {
        video_packet_->clear_ctx();
        if (video_packet_->create_ctx(policy) &&
            video_packet_->UpdateIndex(section.initial_index)) {
          has_video_ = true;
        } else {
          video_packet_->clear_ctx();
        }
      }
    } else {
      // Such a stream arrives unprotected; no earlier key stays behind.
      video_packet_->clear_ctx();
      has_video_ = true;
    }
  }
  ParameterSets sets = {};
  ReadParameterSets(section.format_parameters, &sets);
  if (video_render_ != nullptr) {
    video_render_->SetOrientation(section.orientation, section.rotation, section.mirror_horizontal,
                                  section.mirror_vertical);
    video_render_->SetParameterSets(sets.sps, sets.sps_size, sets.pps, sets.pps_size);
  }
}
