// The player's configuration, statistics and catalogue objects.

#include "talvor/talvorplayer_objects.h"

#include "util.h"

namespace {

constexpr qsizetype kMaxIdentifierLength = 64;

// The rule shared by stream and playback IDs: a missing or over-long text is
// ignored; otherwise the value stays only when it is 1 to 64 Latin-1 bytes,
// every one an ASCII letter or digit.
void StoreIdentifier(std::optional<QString>& field, const std::optional<QString>& value) {
  // The size counts UTF-16 units. With "abc" stored, a 65-character value leaves "abc" in place,
  // while "ab-1" clears the field further down.
  if (!value.has_value() || value->size() > kMaxIdentifierLength) {
    return;
  }
  // Stored first and withdrawn if a check fails, so a rejected value also removes the earlier ID.
  field = *value;
  // Runs before toLatin1, whose result is undefined for such characters. A letter like U+00E9
  // passes here but fails CheckStreamId, which accepts ASCII only.
  for (QChar c : *value) {
    if (c.unicode() > 0xff) {  // Not representable in Latin-1.
      field.reset();
      return;
    }
  }
  const QByteArray bytes = value->toLatin1();
  // The empty test is needed because CheckStreamId accepts an empty text.
  if (bytes.isEmpty() || bytes.size() > kMaxIdentifierLength ||
      !util::CheckStreamId(bytes.constData())) {
    field.reset();
  }
}

std::optional<std::string> Utf8(const std::optional<QString>& value) {
  if (!value.has_value()) {
    return std::nullopt;
  }
  return value->toStdString();
}

QString FromUtf8(const char* text) {
  return text == nullptr ? QString() : QString::fromUtf8(text);
}

}  // namespace

TalvorPlayerConfig::~TalvorPlayerConfig() = default;

void TalvorPlayerLiveConfig::setStreamId(const std::optional<QString>& stream_id) {
  StoreIdentifier(stream_id_, stream_id);
}

// Gives the stored stream ID as UTF-8, or nullopt while no ID is held, which includes the time
// after a rejected one.
std::optional<std::string> TalvorPlayerLiveConfig::test() const {
  return Utf8(stream_id_);
}

void TalvorPlayerPlaybackConfig::setPlaybackId(const std::optional<QString>& playback_id) {
  StoreIdentifier(playback_id_, playback_id);
}

std::optional<std::string> TalvorPlayerPlaybackConfig::test() const {
  return Utf8(playback_id_);
}

TalvorPlayerStatsStream::~TalvorPlayerStatsStream() = default;

// Returns a copy made under the lock, so a later setCodec cannot change the text the caller holds.
QString TalvorPlayerStatsAudioStream::codec() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return codec_;
}

// The conversion happens before locking, so the mutex is held only for the move.
void TalvorPlayerStatsAudioStream::setCodec(const char* codec) {
  QString text = FromUtf8(codec);
  std::lock_guard<std::mutex> lock(mutex_);
  codec_ = std::move(text);
}

QString TalvorPlayerStatsVideoStream::codec() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return codec_;
}

void TalvorPlayerStatsVideoStream::setCodec(const char* codec) {
  QString text = FromUtf8(codec);
  std::lock_guard<std::mutex> lock(mutex_);
  codec_ = std::move(text);
}

// The list starts empty rather than null, and each later replacement is a real list too, so the
// code below dereferences it without a test.
TalvorPlayerStats::TalvorPlayerStats() : streams_(std::make_shared<TalvorPlayerStreamList>()) {}

TalvorPlayerStats::~TalvorPlayerStats() = default;

// Hands out the current list as a snapshot. A list is not modified once it is stored here; changes
// replace the pointer instead, so the caller can walk it without the lock.
std::shared_ptr<const TalvorPlayerStreamList> TalvorPlayerStats::streams() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return streams_;
}

// Copies the list, appends and swaps the copy in. A reader holding a one-stream snapshot still
// sees one stream after a second is added; its next streams() call sees two.
void TalvorPlayerStats::addStream(std::shared_ptr<TalvorPlayerStatsStream> stream) {
  if (stream == nullptr) {
    return;
  }
  // Held across both the copy and the swap; otherwise two simultaneous adds could start from the
  // same list and one stream would be lost.
  std::lock_guard<std::mutex> lock(mutex_);
  auto list = std::make_shared<TalvorPlayerStreamList>(*streams_);
  list->push_back(std::move(stream));
  streams_ = std::move(list);
}

void TalvorPlayerStats::resetStream() {
  auto empty = std::make_shared<TalvorPlayerStreamList>();
  std::lock_guard<std::mutex> lock(mutex_);
  streams_ = std::move(empty);
}

// Returns the first match in the order of adding, or null. Both the type value and the actual
// class must agree; an entry where they differ is passed over. The result shares ownership, so it
// survives a resetStream.
std::shared_ptr<TalvorPlayerStatsAudioStream> TalvorPlayerStats::getAudioStream() const {
  const auto list = streams();  // Held: the loop walks this snapshot.
  for (const auto& stream : *list) {
    if (stream->type() == TalvorPlayerStatsStream::kAudio) {
      if (auto audio = std::dynamic_pointer_cast<TalvorPlayerStatsAudioStream>(stream)) {
        return audio;
      }
    }
  }
  return nullptr;
}

std::shared_ptr<TalvorPlayerStatsVideoStream> TalvorPlayerStats::getVideoStream() const {
  const auto list = streams();
  for (const auto& stream : *list) {
    if (stream->type() == TalvorPlayerStatsStream::kVideo) {
      if (auto video = std::dynamic_pointer_cast<TalvorPlayerStatsVideoStream>(stream)) {
        return video;
      }
    }
  }
  return nullptr;
}

void TalvorPlayerGpu::setName(const wchar_t* name) {
  // fromWCharArray reads UTF-32 or UTF-16 depending on the size of wchar_t; the assertion stops a
  // build where that would be UTF-16.
  static_assert(sizeof(wchar_t) == 4, "GPU names are UTF-32");
  name_ = name == nullptr ? QString() : QString::fromWCharArray(name);
}

void TalvorPlayerVideoCodec::setName(const char* name) {
  name_ = FromUtf8(name);
}

void TalvorPlayerVideoCodec::setDescription(const char* description) {
  description_ = FromUtf8(description);
}

void TalvorPlayerVideoCodec::setFormat(const char* format) {
  format_ = FromUtf8(format);
}

TalvorPlayerDelegate::~TalvorPlayerDelegate() = default;
// These defaults do nothing, so a delegate that leaves one alone ignores that event.
void TalvorPlayerDelegate::playerDidChangeState(TalvorPlayer*, int64_t) {}
void TalvorPlayerDelegate::playerDidFailWithError(TalvorPlayer*, const TalvorPlayerError&) {}
void TalvorPlayerDelegate::playerDidFailToConnect(TalvorPlayer*,
                                                  const TalvorPlayerConnectionFailure&) {}
void TalvorPlayerDelegate::playerDidStats(TalvorPlayer*,
                                          const std::shared_ptr<TalvorPlayerStats>&) {}
void TalvorPlayerDelegate::playerDidAudioWaveformData(TalvorPlayer*, int16_t) {}
