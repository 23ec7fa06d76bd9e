// The objects a host exchanges with the player besides the view itself: the
// stream configurations, the statistics, the decoder catalogue, the delegate
// and the error the delegate receives.
//
// Threads. Configurations and catalogue objects belong to the host's main
// thread (the view builds the catalogue there and never changes it after).
// The statistics objects are filled by the player's engine threads while the
// host reads them: every accessor of TalvorPlayerStats and of its stream
// objects may be called from any thread, and TalvorPlayerStats::streams()
// returns an immutable snapshot that later changes never touch.
// The delegate's methods are called on the engine's threads (see
// TalvorPlayerDelegate).

#ifndef SDK_INCLUDE_TALVOR_TALVORPLAYER_OBJECTS_H_
#define SDK_INCLUDE_TALVOR_TALVORPLAYER_OBJECTS_H_

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TalvorPlayer;

// ---- Errors ---------------------------------------------------------------

inline constexpr char kTalvorPlayerErrorDomain[] = "TalvorPlayerErrorDomain";
inline constexpr int64_t kTalvorPlayerErrorCode = 1;

// Every error the player reports has the domain, code and texts above and
// below; the engine's own code is not passed on.
struct TalvorPlayerError {
  QString domain;                  // "TalvorPlayerErrorDomain"
  int64_t code = 0;                // 1
  QString localizedDescription;    // "TalvorPlayerDescription"
  QString localizedFailureReason;  // "TalvorPlayerFailureReason"
};

// Why an attempt to connect to the streaming service failed. The player
// keeps retrying as it always does; this only says why nothing plays yet.
struct TalvorPlayerConnectionFailure {
  enum class Kind {
    kServiceUnreachable,  // No TCP connection to the service's host and port.
    kStreamNotFound,      // The service has no stream of that ID (its code 404).
    kKeyRefused,          // It refused the application key or its signature (401, 403).
    kServiceError,        // Any other error reply: see code and message.
    kBadReply,            // It answered, but not with replies the player can read.
  };
  Kind kind = Kind::kServiceUnreachable;
  int64_t code = 0;  // The service's error code; 0 when it sent none.
  // The service's error message as it sent it (control characters blanked);
  // empty when it sent none.
  QString message;

  bool operator==(const TalvorPlayerConnectionFailure&) const = default;
};

// ---- Configurations (host's main thread) ----------------------------------

// Chooses the stream for TalvorPlayer::setup. Only the two classes below are
// understood, and only exactly them (not classes derived from them).
class TalvorPlayerConfig {
 public:
  virtual ~TalvorPlayerConfig();
};

// A live stream, named by a stream ID of 1 to 64 ASCII letters and digits.
class TalvorPlayerLiveConfig : public TalvorPlayerConfig {
 public:
  // Empty (nullopt) until a valid ID is set.
  const std::optional<QString>& streamId() const { return stream_id_; }
  // nullopt or a text longer than 64 characters is ignored and the old value
  // stays; any other text that is not 1 to 64 letters and digits makes
  // streamId() empty.
  void setStreamId(const std::optional<QString>& stream_id);
  // The ID as UTF-8 bytes, nullopt when there is none.
  std::optional<std::string> test() const;

 private:
  std::optional<QString> stream_id_;
};

// A recorded stream, named by a playback ID (same rules as a stream ID).
class TalvorPlayerPlaybackConfig : public TalvorPlayerConfig {
 public:
  const std::optional<QString>& playbackId() const { return playback_id_; }
  void setPlaybackId(const std::optional<QString>& playback_id);
  std::optional<std::string> test() const;

 private:
  std::optional<QString> playback_id_;
};

// ---- Statistics (any thread) ----------------------------------------------

class TalvorPlayerStatsStream {
 public:
  static constexpr int64_t kAudio = 0;
  static constexpr int64_t kVideo = 1;

  explicit TalvorPlayerStatsStream(int64_t type = kAudio) : type_(type) {}
  virtual ~TalvorPlayerStatsStream();

  int64_t type() const { return type_; }
  void setType(int64_t type) { type_ = type; }

 private:
  std::atomic<int64_t> type_;
};

class TalvorPlayerStatsAudioStream : public TalvorPlayerStatsStream {
 public:
  TalvorPlayerStatsAudioStream() : TalvorPlayerStatsStream(kAudio) {}

  QString codec() const;  // "Opus"
  uint64_t channel() const { return channel_; }
  uint64_t sampleRate() const { return sample_rate_; }
  uint64_t dropFrames() const { return drop_frames_; }

  // A NUL-terminated UTF-8 text; null gives an empty codec name.
  void setCodec(const char* codec);
  void setChannel(uint64_t channel) { channel_ = channel; }
  void setSampleRate(uint64_t sample_rate) { sample_rate_ = sample_rate; }
  void setDropFrames(uint64_t drop_frames) { drop_frames_ = drop_frames; }

 private:
  mutable std::mutex mutex_;
  QString codec_;  // Guarded by mutex_.
  std::atomic<uint64_t> channel_{0};
  std::atomic<uint64_t> sample_rate_{0};
  std::atomic<uint64_t> drop_frames_{0};
};

class TalvorPlayerStatsVideoStream : public TalvorPlayerStatsStream {
 public:
  TalvorPlayerStatsVideoStream() : TalvorPlayerStatsStream(kVideo) {}

  QString codec() const;  // "H.264" or "AV1"
  uint64_t width() const { return width_; }
  uint64_t height() const { return height_; }
  uint64_t displayWidth() const { return display_width_; }
  uint64_t displayHeight() const { return display_height_; }
  uint64_t dropFrames() const { return drop_frames_; }
  uint64_t framePerSecond() const { return frame_per_second_; }

  void setCodec(const char* codec);
  void setWidth(uint64_t width) { width_ = width; }
  void setHeight(uint64_t height) { height_ = height; }
  void setDisplayWidth(uint64_t width) { display_width_ = width; }
  void setDisplayHeight(uint64_t height) { display_height_ = height; }
  void setDropFrames(uint64_t drop_frames) { drop_frames_ = drop_frames; }
  void setFramePerSecond(uint64_t fps) { frame_per_second_ = fps; }

 private:
  mutable std::mutex mutex_;
  QString codec_;  // Guarded by mutex_.
  std::atomic<uint64_t> width_{0};
  std::atomic<uint64_t> height_{0};
  std::atomic<uint64_t> display_width_{0};
  std::atomic<uint64_t> display_height_{0};
  std::atomic<uint64_t> drop_frames_{0};
  std::atomic<uint64_t> frame_per_second_{0};
};

using TalvorPlayerStreamList = std::vector<std::shared_ptr<TalvorPlayerStatsStream>>;

class TalvorPlayerStats {
 public:
  TalvorPlayerStats();
  ~TalvorPlayerStats();

  // The stream objects (audio before video), as a snapshot: the list itself
  // never changes after it is handed out; a change publishes a new list.
  std::shared_ptr<const TalvorPlayerStreamList> streams() const;
  double durationTime() const { return duration_time_; }  // Seconds played.
  uint64_t bytePerSecond() const { return byte_per_second_; }
  double latency() const { return latency_; }  // Milliseconds.

  void setDurationTime(double seconds) { duration_time_ = seconds; }
  void setBytePerSecond(uint64_t bytes) { byte_per_second_ = bytes; }
  void setLatency(double ms) { latency_ = ms; }

  // Appends a stream object (null is ignored).
  void addStream(std::shared_ptr<TalvorPlayerStatsStream> stream);
  // Empties the list.
  void resetStream();
  // The first audio (type 0) or video (type 1) stream object, or null.
  std::shared_ptr<TalvorPlayerStatsAudioStream> getAudioStream() const;
  std::shared_ptr<TalvorPlayerStatsVideoStream> getVideoStream() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const TalvorPlayerStreamList> streams_;  // Guarded by mutex_.
  std::atomic<double> duration_time_{0};
  std::atomic<uint64_t> byte_per_second_{0};
  std::atomic<double> latency_{0};
};

// ---- Decoder catalogue (host's main thread) -------------------------------

class TalvorPlayerGpu {
 public:
  QString name() const { return name_; }
  // A NUL-terminated text of 32-bit code units (UTF-32); null clears it.
  void setName(const wchar_t* name);

 private:
  QString name_;
};

using TalvorPlayerGpuList = std::vector<std::shared_ptr<TalvorPlayerGpu>>;

class TalvorPlayerVideoCodec {
 public:
  QString name() const { return name_; }  // What setVideoCodecName accepts.
  QString description() const { return description_; }
  QString format() const { return format_; }
  bool hardwareAccelerated() const { return hardware_accelerated_; }
  const TalvorPlayerGpuList& gpus() const { return gpus_; }

  // NUL-terminated UTF-8 texts; null clears the field.
  void setName(const char* name);
  void setDescription(const char* description);
  void setFormat(const char* format);
  void setHardwareAccelerated(bool accelerated) { hardware_accelerated_ = accelerated; }
  // Stores a copy of the list.
  void addGpu(const TalvorPlayerGpuList& gpus) { gpus_ = gpus; }

 private:
  QString name_;
  QString description_;
  QString format_;
  bool hardware_accelerated_ = false;
  TalvorPlayerGpuList gpus_;
};

// ---- Delegate ---------------------------------------------------------------

// What the player tells its host. Every method is optional (the defaults do
// nothing). They are called on the player's engine threads, never on the
// host's main thread: a host that updates its interface moves the work there
// itself (QMetaObject::invokeMethod with Qt::QueuedConnection). A method must
// return promptly and must not destroy the player that called it.
// The player holds its delegate weakly: the host keeps it alive.
class TalvorPlayerDelegate {
 public:
  virtual ~TalvorPlayerDelegate();

  // 0 stopped, 1 playing, 2 buffering; sent only when the state changes.
  virtual void playerDidChangeState(TalvorPlayer* player, int64_t state);
  virtual void playerDidFailWithError(TalvorPlayer* player, const TalvorPlayerError& error);
  // On the stream thread, after a connection attempt failed for a reason
  // other than the last one sent. The last reason is forgotten at play()
  // and when playing starts, so a failure after playing is sent again.
  virtual void playerDidFailToConnect(TalvorPlayer* player,
                                      const TalvorPlayerConnectionFailure& failure);
  // After every statistics update: when the streams are announced, when they
  // are reset before a connection, and once a second while receiving.
  virtual void playerDidStats(TalvorPlayer* player,
                              const std::shared_ptr<TalvorPlayerStats>& stats);
  // The level of every audio frame played.
  virtual void playerDidAudioWaveformData(TalvorPlayer* player, int16_t level);
};

#endif  // SDK_INCLUDE_TALVOR_TALVORPLAYER_OBJECTS_H_
