// The plain callbacks through which the engine reaches the player view, and
// the user-data JSON the handshake sends to the service.

#include <cstring>

#include "packet.h"
#include "player_instance.h"
#include "pull_stream.h"
#include "util.h"

namespace {

// Callbacks receive the instance as an opaque pointer, so they start here. One null test on the
// result covers both a missing record and a record without a view, and DelegateOf dereferences the
// view without checking it.
PlayerInstance* ToInstance(void* instance) {
  auto* record = static_cast<PlayerInstance*>(instance);
  return record != nullptr && record->view != nullptr ? record : nullptr;
}

// The view locks its weak pointer, so the result is null when no delegate is set or the host has
// dropped it. Callers hold the returned reference for the whole notification, which keeps the
// delegate alive until it returns.
std::shared_ptr<TalvorPlayerDelegate> DelegateOf(PlayerInstance* instance) {
  return instance->view->delegate();
}

// The step through uint32_t stops sign extension: -1 becomes 4294967295 rather than
// 18446744073709551615.
uint64_t Widen(int32_t value) {
  return static_cast<uint32_t>(value);
}

// Length of the UTF-8 sequence starting at `p` (at most `left` bytes), or 0
// when it is not well formed (overlong forms, surrogates and values past
// U+10FFFF included).
size_t Utf8SequenceLength(const unsigned char* p, size_t left) {
  // Reads p[0] unconditionally, so `left` must be at least 1. ASCII also yields 0, which is why
  // the caller handles bytes below 0x80 first.
  const unsigned char c = p[0];
  size_t length = 0;
  // Bounds for the second byte only. Some lead bytes narrow them; later bytes always span 0x80 to
  // 0xbf.
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (c >= 0xc2 && c <= 0xdf) {
    length = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    length = 3;
    // After 0xe0, a second byte below 0xa0 would encode a value under U+0800, which is overlong.
    // After 0xed, one above 0x9f would land in the surrogates from U+D800.
    low = c == 0xe0 ? 0xa0 : 0x80;
    high = c == 0xed ? 0x9f : 0xbf;
  } else if (c >= 0xf0 && c <= 0xf4) {
    length = 4;
    // After 0xf0, a second byte below 0x90 would encode a value under U+10000; after 0xf4, one
    // above 0x8f would pass U+10FFFF.
    low = c == 0xf0 ? 0x90 : 0x80;
    high = c == 0xf4 ? 0x8f : 0xbf;
  } else {
    return 0;
  }
  // The length test must come first, as it keeps p[1] and the loop below within `left`. For 0xe2
  // 0x82 at the end of a text, length 3 exceeds left 2 and the result is 0.
  if (length > left || p[1] < low || p[1] > high) {
    return 0;
  }
  for (size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xbf) {
      return 0;
    }
  }
  return length;
}

// `name` is written unescaped, so it must need no escaping. A null `value` gives an empty string,
// and separating commas are left to the caller.
void AppendMember(std::string& out, const char* name, const char* value) {
  out += '"';
  out += name;
  out += "\":\"";
  AppendJsonEscaped(out, value);
  out += '"';
}

// The device members both variants begin with; `version_name` differs.
void AppendDevice(std::string& out, const PlayerInstance& instance, const char* version_name) {
  AppendMember(out, version_name, instance.os_version);
  out += ',';
  AppendMember(out, "model", instance.model);
  out += ',';
  AppendMember(out, "deviceId", instance.device_id);
  out += ',';
  AppendMember(out, "bundleIdentifier", instance.bundle_identifier);
  // Ends with a comma, so the caller must append another member straight after.
  out += ",\"platform\":\"Linux\",\"serviceType\":\"Pull\",\"serviceName\":\"LiveStreaming\",";
}

std::string LiveUserData(PlayerInstance& instance, int64_t now_ms) {
  std::string out = "{\"data\":{";
  AppendDevice(out, instance, "operatingSystemVersion");
  out += "\"streamType\":\"Live\",";
  {
    // setup() rewrites the id under this mutex, so the lock keeps a half-written id out of the
    // text. An id that setup() rejected is sent as an empty string.
    talvor::MutexLock lock(&instance.text_mutex);
    AppendMember(out, "streamId", instance.stream_id);
  }
  out += ",\"timestamp\":" + std::to_string(now_ms) + "}}";
  return out;
}

std::string PlaybackUserData(PlayerInstance& instance, int64_t now_ms) {
  // Dereferenced unchecked: UserData has already returned if there is no pull stream.
  const PullStream& stream = *instance.pull_stream;
  std::string out = "{\"data\":{";
  AppendDevice(out, instance, "operatingSystemName");
  out += "\"streamType\":\"Playback\",";
  {
    talvor::MutexLock lock(&instance.text_mutex);
    AppendMember(out, "playbackId", instance.playback_id);
  }
  // The first brace closes only "data", which makes "params" its sibling. The three braces that
  // end the text close "endTimestamp", "params" and the outer object.
  out += ",\"timestamp\":" + std::to_string(now_ms) + "},\"params\":{";
  out += "\"startTimestamp\":{\"comparisonOperator\":" +
         std::to_string(stream.start_comparison_operator()) +
         ",\"value\":" + std::to_string(stream.start_timestamp()) + "},";
  out += "\"endTimestamp\":{\"comparisonOperator\":" +
         std::to_string(stream.end_comparison_operator()) +
         ",\"value\":" + std::to_string(stream.end_timestamp()) + "}}}";
  return out;
}

}  // namespace

// Appends to `out` without quotes; a null text appends nothing. Valid UTF-8 is copied through
// unchanged, and a malformed byte is replaced singly so that scanning resumes at the very next
// byte.
void AppendJsonEscaped(std::string& out, const char* text) {
  if (text == nullptr) {
    return;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t left = strlen(text);
  while (left > 0) {
    const unsigned char c = *p;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const size_t length = Utf8SequenceLength(p, left); length > 0) {
      out.append(reinterpret_cast<const char*>(p), length);
      // Steps over the whole sequence, then skips the single-byte advance at the foot of the loop.
      p += length;
      left -= length;
      continue;
    } else {
      // One replacement for each bad byte: a text cut off after 0xe2 0x82 ends in two of them.
      out += "\\ufffd";
    }
    ++p;
    --left;
  }
}

// The engine's code is ignored, so the host sees the same domain, code and texts for every
// failure.
TalvorPlayerError GetError(int /*code*/) {
  TalvorPlayerError error;
  error.domain = QString::fromLatin1(kTalvorPlayerErrorDomain);
  error.code = kTalvorPlayerErrorCode;
  error.localizedDescription = QStringLiteral("TalvorPlayerDescription");
  error.localizedFailureReason = QStringLiteral("TalvorPlayerFailureReason");
  return error;
}

void Error(void* instance, int code) {
  PlayerInstance* record = ToInstance(instance);
  if (record == nullptr) {
    return;
  }
  if (auto delegate = DelegateOf(record)) {
    delegate->playerDidFailWithError(record->view, GetError(code));
  }
}

void State(void* instance, int state) {
  PlayerInstance* record = ToInstance(instance);
  if (record == nullptr) {
    return;
  }
  // One message per change, even when two engine threads report at once.
  if (record->last_state.exchange(state) == state) {
    return;
  }
  // Once playing, a later connection failure is news again even if it equals the last one
  // reported.
  if (state == static_cast<int>(talvor::PlayerState::Playing)) {
    ForgetConnectFailure(record);
  }
  if (auto delegate = DelegateOf(record)) {
    delegate->playerDidChangeState(record->view, state);
  }
}

TalvorPlayerConnectionFailure ConnectionFailureFrom(const PullStream::AttemptResult& result) {
  // The service's codes: 404 no such stream; 401 unknown application key,
  // 403 a signature it does not accept.
  constexpr int32_t kNotFound = 404;
  constexpr int32_t kUnauthorized = 401;
  constexpr int32_t kForbidden = 403;
  using Kind = TalvorPlayerConnectionFailure::Kind;
  TalvorPlayerConnectionFailure failure;
  switch (result.failure) {
    case PullStream::AttemptFailure::kUnreachable:
      // No reply code applies here or to a bad reply, so `code` and `message` keep their defaults.
      failure.kind = Kind::kServiceUnreachable;
      return failure;
    case PullStream::AttemptFailure::kBadReply:
      failure.kind = Kind::kBadReply;
      return failure;
    case PullStream::AttemptFailure::kRefused:
      break;
  }
  failure.code = result.code;
  // strnlen bounds the read to the array, in case the message fills it without a terminator.
  failure.message = QString::fromUtf8(
      result.message, static_cast<qsizetype>(strnlen(result.message, sizeof(result.message))));
  // Line breaks and other control characters become spaces, so the message stays on one line.
  for (QChar& c : failure.message) {
    if (c.category() == QChar::Other_Control) {
      c = QLatin1Char(' ');
    }
  }
  if (result.code == kNotFound) {
    failure.kind = Kind::kStreamNotFound;
  } else if (result.code == kUnauthorized || result.code == kForbidden) {
    failure.kind = Kind::kKeyRefused;
  } else {
    failure.kind = Kind::kServiceError;
  }
  return failure;
}

// Called by play() and on reaching the playing state, so each new start reports its first failure.
void ForgetConnectFailure(PlayerInstance* instance) {
  talvor::MutexLock lock(&instance->failure_mutex);
  instance->last_failure.reset();
}

void ConnectFailure(void* instance, const PullStream::AttemptResult& result) {
  PlayerInstance* record = ToInstance(instance);
  if (record == nullptr) {
    return;
  }
  const TalvorPlayerConnectionFailure failure = ConnectionFailureFrom(result);
  {
    // Retries every 500 ms would repeat the same news.
    talvor::MutexLock lock(&record->failure_mutex);
    // Only the latest failure is remembered: the sequence A, A, B, A is reported as A, B, A.
    if (record->last_failure == failure) {
      return;
    }
    record->last_failure = failure;
  }
  // Runs after the lock is released, because a delegate that calls play() here would take
  // failure_mutex again through ForgetConnectFailure.
  if (auto delegate = DelegateOf(record)) {
    delegate->playerDidFailToConnect(record->view, failure);
  }
}

void Stats(void* instance, void* stats, int kind) {
  PlayerInstance* record = ToInstance(instance);
  if (record == nullptr || stats == nullptr || record->stats == nullptr) {
    return;
  }
  const auto& in = *static_cast<const talvor::PlayerStats*>(stats);
  TalvorPlayerStats& out = *record->stats;
  // Only these two kinds change the set of streams. The values further down are copied for every
  // kind, a reset included.
  if (kind == PullStream::kStatsReset) {
    out.resetStream();
  } else if (kind == PullStream::kStatsStreams) {
    if (in.has_audio_stream) {
      auto audio = std::make_shared<TalvorPlayerStatsAudioStream>();
      audio->setCodec(in.audio_codec);
      audio->setChannel(Widen(in.audio_channel));
      audio->setSampleRate(Widen(in.audio_sample_rate));
      out.addStream(std::move(audio));
    }
    if (in.has_video_stream) {
      auto video = std::make_shared<TalvorPlayerStatsVideoStream>();
      video->setCodec(in.video_codec);
      out.addStream(std::move(video));
    }
  }
  out.setDurationTime(in.duration_time);
  out.setBytePerSecond(in.byte_per_second);
  out.setLatency(in.latency);
  // The input flag alone is not enough: the stream object exists only if it was added earlier, so
  // the lookup may give null.
  if (in.has_audio_stream) {
    if (auto audio = out.getAudioStream()) {
      audio->setDropFrames(static_cast<uint64_t>(in.audio_drop_frames));
    }
  }
  if (in.has_video_stream) {
    if (auto video = out.getVideoStream()) {
      video->setWidth(Widen(in.video_width));
      video->setHeight(Widen(in.video_height));
      video->setDisplayWidth(Widen(in.video_display_width));
      video->setDisplayHeight(Widen(in.video_display_height));
      video->setDropFrames(static_cast<uint64_t>(in.video_drop_frames));
      video->setFramePerSecond(Widen(in.video_frame_per_second));
    }
  }
  if (auto delegate = DelegateOf(record)) {
    // The delegate receives the shared object itself, not a snapshot, so the next call changes
    // what it holds.
    delegate->playerDidStats(record->view, record->stats);
  }
}

char* Key(void* instance) {
  PlayerInstance* record = ToInstance(instance);
  if (record == nullptr) {
    return nullptr;
  }
  // A copy the stream thread owns, so the host may set a new key meanwhile.
  talvor::MutexLock lock(&record->text_mutex);
  // The result points into the record, so it is valid only while the instance lives, and the next
  // call overwrites it. It is all zeros when setKey() accepted no key.
  memcpy(record->handshake_key, record->application_key, sizeof(record->handshake_key));
  return record->handshake_key;
}

// Hands out the record's own buffer, not a copy. `length` is written only once the text has been
// built; the earlier returns leave the caller's value in place.
void UserData(void* instance, void** buffer, int& length) {
  const int64_t now_ms = util::GetUnixTime();
  PlayerInstance* record = ToInstance(instance);
  if (record == nullptr || record->pull_stream == nullptr) {
    return;
  }
  // Clearing everything first, together with the strict size limit below, leaves at least one zero
  // byte after the text.
  memset(record->user_data, 0, sizeof(record->user_data));
  if (buffer == nullptr) {
    return;
  }
  *buffer = record->user_data;
  if (now_ms == 0) {
    return;
  }
  std::string text;
  switch (record->config_type.load()) {
    case PlayerInstance::kConfigPlayback:
      text = PlaybackUserData(*record, now_ms);
      break;
    case PlayerInstance::kConfigLive:
      text = LiveUserData(*record, now_ms);
      break;
    // With no configuration chosen the text stays empty, so the caller gets a zeroed buffer and
    // length 0.
    default:
      break;
  }
  // A text that would not fit whole is not sent cut short: the length is 0.
  if (text.size() >= sizeof(record->user_data)) {
    length = 0;
    return;
  }
  memcpy(record->user_data, text.data(), text.size());
  length = static_cast<int>(text.size());
}

// Every level is passed on, with no filtering of repeats, on the thread that calls this.
void AudioWaveformData(void* instance, short level) {
  PlayerInstance* record = ToInstance(instance);
  if (record == nullptr) {
    return;
  }
  if (auto delegate = DelegateOf(record)) {
    delegate->playerDidAudioWaveformData(record->view, level);
  }
}

// The three surface notifications tell the host nothing on this platform;
// like the others they only look the delegate up.
void VideoSurfaceReset(void* instance, int, int, int, int, int, int) {
  if (PlayerInstance* record = ToInstance(instance)) {
    // The returned reference is a temporary, released at the end of this statement.
    DelegateOf(record);
  }
}

void VideoSurfaceRestore(void* instance) {
  if (PlayerInstance* record = ToInstance(instance)) {
    DelegateOf(record);
  }
}

void VideoRenderFrame(void* instance,
                      int,
                      int,
                      int,
                      const char*,
                      const char*,
                      const char*,
                      const char*,
                      int,
                      int) {
  if (PlayerInstance* record = ToInstance(instance)) {
    DelegateOf(record);
  }
}
