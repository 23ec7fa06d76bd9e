// TalvorPlayer: the player view a host application embeds, and the whole of
// the framework's public interface (with talvorplayer_objects.h).
//
// A minimal host:
//   TalvorPlayer::initSdk();                       // once, before any view
//   auto* player = TalvorPlayer::create(parent);   // null on failure
//   player->setDelegate(my_delegate);              // a shared_ptr the host keeps
//   TalvorPlayerLiveConfig config;
//   config.setStreamId(QStringLiteral("abc123"));
//   player->setup(config);
//   player->setKey(application_key);
//   player->setVideoCodecName(player->enumerateVideoCodecs().front()->name());
//   player->setBufferTime(500);
//   player->play();
//   ...
//   delete player;                                 // stops every thread
//   TalvorPlayer::shutdownSdk();                   // after the last view
//
// Threads. A QApplication must exist; every method of the view is called on
// the host's main (GUI) thread. The view owns its engine: a stream thread (connection, handshake,
// receive loop), a statistics thread, the audio threads and a video render
// thread that draws into the view's OpenGL window. The delegate hears from
// those threads (talvorplayer_objects.h). Destroying the view, or the native
// window it draws in, stops the engine's threads before the surface goes.
//
// Ownership. The host owns the view (or its Qt parent does) and the
// delegate; the view holds the delegate weakly. The catalogue and
// statistics objects are shared: the host may keep them as long as it likes.
//
// Settings. TALVOR_SERVICE_HOST and TALVOR_SERVICE_PORT name the streaming
// service (default 127.0.0.1:8888); setServiceHost/setServicePort win over
// them and apply to the next connection of every view.

#ifndef SDK_INCLUDE_TALVOR_TALVORPLAYER_H_
#define SDK_INCLUDE_TALVOR_TALVORPLAYER_H_

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "talvor/talvorplayer_objects.h"
#include "talvor/talvorplayer_timeline.h"

class VideoWindow;
struct PlayerInstance;

class TalvorPlayer : public QWidget {
  Q_OBJECT

 public:
  static constexpr uint64_t kMaxBufferTimeMs = 2000;
  static constexpr uint16_t kMaxVolume = 100;
  static constexpr uint16_t kDefaultVolume = 50;

  // Initialises the SRTP library and the idle audio output; false when
  // either fails. Call once before creating views.
  static bool initSdk();
  // Releases what initSdk set up; call after the last view is gone.
  static void shutdownSdk();
  static void setServiceHost(const QString& host);
  static void setServicePort(uint16_t port);
  static QString serviceHost();
  static uint16_t servicePort();
  // Where the engine's few log lines go (any thread, one line without its
  // newline per call); null restores the default, standard error. The
  // engine never writes to standard output.
  static void setLogFunction(void (*function)(const char* line));

  // A usable view, or null when the engine or the video surface could not be
  // set up.
  static TalvorPlayer* create(QWidget* parent = nullptr);
  // For Qt's loaders: check getInstance() afterwards; when it is null the
  // view could not be set up and every method does nothing.
  explicit TalvorPlayer(QWidget* parent = nullptr);
  ~TalvorPlayer() override;

  std::shared_ptr<TalvorPlayerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<TalvorPlayerDelegate> delegate);

  // Chooses the live or recorded stream for the next play().
  void setup(const TalvorPlayerConfig& config);

  // The application key (1 to 255 Latin-1 characters). nullopt or a text of
  // more than 256 characters is ignored; any other text that does not fit
  // makes key() empty and clears the key.
  const std::optional<QString>& key() const { return key_; }
  void setKey(const std::optional<QString>& key);

  // The decoder, by its catalogue name. Ignored while playing. A name the
  // catalogue does not hold is kept by videoCodecName() but chooses no
  // decoder: video does not start.
  const std::optional<QString>& videoCodecName() const { return video_codec_name_; }
  void setVideoCodecName(const std::optional<QString>& name);
  // The decoders that open on this machine, in order of preference.
  std::vector<std::shared_ptr<TalvorPlayerVideoCodec>> enumerateVideoCodecs() const;
  // Stored and returned only: decoding uses the device the decoder picks.
  int64_t videoCodecGpu() const { return video_codec_gpu_; }
  void setVideoCodecGpu(int64_t gpu) { video_codec_gpu_ = gpu; }

  // Milliseconds, at most 2000 (larger values store 2000); used by the next
  // play().
  uint64_t bufferTime() const { return buffer_time_; }
  void setBufferTime(uint64_t ms);

  // Starts the stream (nothing while already playing); pause() closes the
  // connection and idles the engine until the next play().
  void play();
  void pause();
  void seek(int64_t position);  // Not supported: does nothing.
  bool playing() const;

  void mute();
  void unmute();
  // 0 to 100 (larger values set 100); volume() returns what the audio output
  // took.
  uint16_t volume() const { return volume_; }
  void setVolume(uint16_t volume);

  // Stored and returned only: the picture is drawn on opaque black.
  int64_t backgroundColor() const { return background_color_; }
  void setBackgroundColor(int64_t color);

  // The view's record, shared with the engine; null when set-up failed or
  // after destroy().
  PlayerInstance* getInstance() const { return instance_; }
  // The size in device pixels that the video is fitted into.
  QSize clientSize() const;

  // The view's side of the presenter's drawing protocol: values are stored
  // in the record (zero without one).
  void setViewports(int x, int y, int width, int height);
  void setVideoWidth(int width, int height);
  void setRotate(int64_t rotate);
  void setMirrored(bool mirrored);
  int getVideoWidth() const;
  int getVideoHeight() const;

  // Stops the engine and releases the record; the view stays a plain widget.
  void destroy();

  // The per-frame timeline (talvorplayer_timeline.h), on the main thread like
  // every method of the view. Appends the records from `*cursor` on to
  // `out`, moves `*cursor` past them and returns how many records were
  // already overwritten (skipped). Start with a cursor of 0. The records of
  // a view live as long as its engine; after the engine is rebuilt (its
  // native window went and came back) a cursor beyond the new count starts
  // again from 0. Without an engine nothing is read.
  uint64_t readVideoTimeline(uint64_t* cursor, std::vector<TalvorPlayerVideoFrameTimes>* out) const;
  uint64_t readAudioTimeline(uint64_t* cursor, std::vector<TalvorPlayerAudioFrameTimes>* out) const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // None while the view is a window of its own (see UpdatePaintOnScreen).
  QPaintEngine* paintEngine() const override;

 private:
  bool initiate();
  void UpdatePaintOnScreen();
  void UpdateClientSize();
  void ObserveTopLevelWindow();
  void ForwardMouseEvent(QEvent* event);
  void OnSurfaceAboutToBeDestroyed();
  void OnSurfaceCreated();

  PlayerInstance* instance_ = nullptr;
  VideoWindow* video_window_ = nullptr;  // Owned by container_.
  QWidget* container_ = nullptr;         // Child widget.
  QPointer<QWidget> observed_window_;
  // The engine was stopped because the native window went; it is rebuilt
  // (and resumed) when the window comes back.
  bool engine_suspended_ = false;
  bool resume_playing_ = false;

  mutable std::mutex delegate_mutex_;
  std::weak_ptr<TalvorPlayerDelegate> delegate_;  // Guarded by delegate_mutex_.

  std::optional<QString> key_;
  std::optional<QString> video_codec_name_;
  int64_t video_codec_gpu_ = 0;
  uint64_t buffer_time_ = 0;
  uint16_t volume_ = kDefaultVolume;
  int64_t background_color_ = 0;
  bool muted_ = false;
};

#endif  // SDK_INCLUDE_TALVOR_TALVORPLAYER_H_
