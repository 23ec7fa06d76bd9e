// TalvorPlayer: the player view. It hosts the presenter's OpenGL window in
// a container widget, owns the engine through its PlayerInstance and turns
// the host's calls into the engine's.

#include "talvor/talvorplayer.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPlatformSurfaceEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "globals.h"
#include "log.h"
#include "packet.h"
#include "player_instance.h"
#include "pull_stream.h"
#include "srtp_library.h"
#include "util.h"
#include "video/gl/video_window.h"

namespace {

constexpr qsizetype kMaxKeyLength = 256;
constexpr qsizetype kMaxCodecNameLength = 256;
constexpr size_t kMaxStreamIdBytes = 64;

// Latin-1 bytes of `text`, or nullopt when a character has no Latin-1 form.
std::optional<QByteArray> Latin1(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() > 0xff) {
      return std::nullopt;
    }
  }
  return text.toLatin1();
}

template <size_t N>
void CopyBytes(char (&field)[N], const char* bytes, size_t length) {
  memset(field, 0, N);
  memcpy(field, bytes, std::min(length, N - 1));
}

bool IsMouseEvent(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

}  // namespace

bool TalvorPlayer::initSdk() {
  if (!SrtpLibraryInit()) {
    return false;
  }
  if (!InitAudioOutput()) {
    SrtpLibraryShutdown();
    return false;
  }
  g_init = true;
  return true;
}

void TalvorPlayer::shutdownSdk() {
  UnInitAudioOutput();
  SrtpLibraryShutdown();
  g_init = false;
}

void TalvorPlayer::setServiceHost(const QString& host) {
  talvor::SetServiceHost(host.toStdString());
}

void TalvorPlayer::setServicePort(uint16_t port) {
  talvor::SetServicePort(port);
}

void TalvorPlayer::setLogFunction(void (*function)(const char* line)) {
  talvor::SetLogFunction(function);
}

QString TalvorPlayer::serviceHost() {
  return QString::fromStdString(talvor::ServiceHost());
}

uint16_t TalvorPlayer::servicePort() {
  return talvor::ServicePort();
}

TalvorPlayer* TalvorPlayer::create(QWidget* parent) {
  auto* player = new TalvorPlayer(parent);
  if (player->getInstance() == nullptr) {
    delete player;
    return nullptr;
  }
  return player;
}

TalvorPlayer::TalvorPlayer(QWidget* parent) : QWidget(parent) {
  if (!initiate()) {
    destroy();
  }
}

TalvorPlayer::~TalvorPlayer() {
  destroy();
  if (observed_window_ != nullptr) {
    observed_window_->removeEventFilter(this);
  }
  video_window_->removeEventFilter(this);
  video_window_->set_surface_destroyed_callback(nullptr);
  video_window_->set_exposed_callback(nullptr);
}

bool TalvorPlayer::initiate() {
  // The presenter draws into this window from the video render thread.
  video_window_ = new VideoWindow();
  video_window_->set_surface_destroyed_callback([this] { OnSurfaceAboutToBeDestroyed(); });
  // On screen, the presenter makes ready what its first picture needs.
  video_window_->set_exposed_callback([this] { PrepareVideoSurface(instance_); });
  video_window_->installEventFilter(this);
  container_ = QWidget::createWindowContainer(video_window_, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(container_);
  UpdatePaintOnScreen();

  auto* instance = new PlayerInstance();
  instance->view = this;
  instance->scale = devicePixelRatioF();
  volume_ = kDefaultVolume;
  FillDeviceInfo(instance);
  instance->stats = std::make_shared<TalvorPlayerStats>();
  if (!CreateEngine(instance)) {
    delete instance;
    return false;
  }
  instance_ = instance;
  UpdateClientSize();
  if (!AttachVideoWindow(instance, video_window_)) {
    DestroyEngine(instance);
    delete instance;
    instance_ = nullptr;
    return false;
  }
  FillCatalogue(instance);
  ObserveTopLevelWindow();
  return true;
}

void TalvorPlayer::destroy() {
  if (instance_ == nullptr) {
    return;
  }
  DestroyEngine(instance_);
  ClearCatalogue(instance_);
  delete instance_;
  instance_ = nullptr;
}

std::shared_ptr<TalvorPlayerDelegate> TalvorPlayer::delegate() const {
  std::lock_guard<std::mutex> lock(delegate_mutex_);
  return delegate_.lock();
}

void TalvorPlayer::setDelegate(std::weak_ptr<TalvorPlayerDelegate> delegate) {
  std::lock_guard<std::mutex> lock(delegate_mutex_);
  delegate_ = std::move(delegate);
}

void TalvorPlayer::setup(const TalvorPlayerConfig& config) {
  if (instance_ == nullptr) {
    return;
  }
  talvor::MutexLock lock(&instance_->text_mutex);
  // A new configuration (live, another recording, or the same one again)
  // starts from a clean window and timeline.
  if (instance_->pull_stream != nullptr) {
    instance_->pull_stream->ResetStream();
  }
  memset(instance_->stream_id, 0, sizeof(instance_->stream_id));
  memset(instance_->playback_id, 0, sizeof(instance_->playback_id));
  if (typeid(config) == typeid(TalvorPlayerLiveConfig)) {
    instance_->config_type = PlayerInstance::kConfigLive;
    const auto id = static_cast<const TalvorPlayerLiveConfig&>(config).test();
    if (id.has_value() && !id->empty() && id->size() <= kMaxStreamIdBytes &&
        util::CheckStreamId(id->c_str())) {
      CopyBytes(instance_->stream_id, id->data(), id->size());
    }
  } else if (typeid(config) == typeid(TalvorPlayerPlaybackConfig)) {
    instance_->config_type = PlayerInstance::kConfigPlayback;
    const auto id = static_cast<const TalvorPlayerPlaybackConfig&>(config).test();
    if (id.has_value() && id->size() < PlayerInstance::kTextSize) {
      CopyBytes(instance_->playback_id, id->data(), id->size());
    }
  }
}

void TalvorPlayer::setKey(const std::optional<QString>& key) {
  if (instance_ == nullptr) {
    return;
  }
  talvor::MutexLock lock(&instance_->text_mutex);
  memset(instance_->application_key, 0, sizeof(instance_->application_key));
  if (!key.has_value() || key->size() > kMaxKeyLength) {
    return;
  }
  key_ = key;
  const auto bytes = Latin1(*key);
  if (bytes.has_value() && !bytes->isEmpty() &&
      static_cast<size_t>(bytes->size()) < PlayerInstance::kTextSize) {
    CopyBytes(instance_->application_key, bytes->constData(), bytes->size());
    return;
  }
  key_.reset();
}

void TalvorPlayer::setVideoCodecName(const std::optional<QString>& name) {
  if (instance_ == nullptr || instance_->playing || !name.has_value() ||
      name->size() > kMaxCodecNameLength) {
    return;
  }
  video_codec_name_ = name;
  const auto bytes = Latin1(*name);
  if (!bytes.has_value() || bytes->isEmpty() || bytes->size() > kMaxCodecNameLength) {
    video_codec_name_.reset();
    return;
  }
  memset(instance_->video_codec_name, 0, sizeof(instance_->video_codec_name));
  for (const auto& codec : instance_->codec_objects) {
    if (codec->name().toLatin1() == *bytes) {
      CopyBytes(instance_->video_codec_name, bytes->constData(), bytes->size());
    }
  }
}

std::vector<std::shared_ptr<TalvorPlayerVideoCodec>> TalvorPlayer::enumerateVideoCodecs() const {
  return instance_ != nullptr ? instance_->codec_list
                              : std::vector<std::shared_ptr<TalvorPlayerVideoCodec>>();
}

void TalvorPlayer::setBufferTime(uint64_t ms) {
  buffer_time_ = std::min(ms, kMaxBufferTimeMs);
}

void TalvorPlayer::play() {
  if (instance_ == nullptr || instance_->pull_stream == nullptr || instance_->playing) {
    return;
  }
  // A view resized while hidden has its resize event still pending.
  UpdateClientSize();
  PullStream* stream = instance_->pull_stream;
  ForgetConnectFailure(instance_);
  stream->SetBufferTime(static_cast<int>(buffer_time_));
  const talvor::DecoderSelection decoder = talvor::SelectDecoder(instance_->video_codec_name);
  stream->set_codec(decoder.codec);
  stream->set_video_coding_format(decoder.coding_format);
  // Last: the stream thread connects as soon as it sees `running`, and its
  // first attempt must find the decoder chosen.
  stream->SetRunning(true);
  stream->Start();
  instance_->playing = true;
}

void TalvorPlayer::pause() {
  if (instance_ == nullptr || instance_->pull_stream == nullptr) {
    return;
  }
  instance_->pull_stream->Stop();
  instance_->playing = false;
}

void TalvorPlayer::seek(int64_t /*position*/) {}

bool TalvorPlayer::playing() const {
  return instance_ != nullptr && instance_->playing;
}

void TalvorPlayer::mute() {
  if (SetRenderMute(instance_, true)) {
    muted_ = true;
  }
}

void TalvorPlayer::unmute() {
  if (SetRenderMute(instance_, false)) {
    muted_ = false;
  }
}

void TalvorPlayer::setVolume(uint16_t volume) {
  uint16_t applied = 0;
  if (SetRenderVolume(instance_, std::min(volume, kMaxVolume), &applied)) {
    volume_ = applied;
  }
}

void TalvorPlayer::setBackgroundColor(int64_t color) {
  if (instance_ != nullptr) {
    background_color_ = color;
  }
}

QSize TalvorPlayer::clientSize() const {
  return instance_ != nullptr ? QSize(instance_->client_width, instance_->client_height) : QSize();
}

void TalvorPlayer::setViewports(int x, int y, int width, int height) {
  if (instance_ != nullptr) {
    instance_->viewport_x = x;
    instance_->viewport_y = y;
    instance_->viewport_width = width;
    instance_->viewport_height = height;
  }
}

void TalvorPlayer::setVideoWidth(int width, int height) {
  if (instance_ != nullptr) {
    instance_->video_width = width;
    instance_->video_height = height;
  }
}

void TalvorPlayer::setRotate(int64_t rotate) {
  if (instance_ != nullptr) {
    instance_->rotate = rotate;
  }
}

void TalvorPlayer::setMirrored(bool mirrored) {
  if (instance_ != nullptr) {
    instance_->mirrored = mirrored;
  }
}

int TalvorPlayer::getVideoWidth() const {
  return instance_ != nullptr ? instance_->video_width.load() : 0;
}

int TalvorPlayer::getVideoHeight() const {
  return instance_ != nullptr ? instance_->video_height.load() : 0;
}

void TalvorPlayer::UpdateClientSize() {
  if (instance_ == nullptr) {
    return;
  }
  instance_->scale = devicePixelRatioF();
  // Device pixels, truncated.
  instance_->client_width = static_cast<int>(instance_->scale * width());
  instance_->client_height = static_cast<int>(instance_->scale * height());
  SetSurfaceClientSize(instance_, instance_->client_width, instance_->client_height);
}

void TalvorPlayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateClientSize();
}

void TalvorPlayer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ObserveTopLevelWindow();
  UpdateClientSize();
  SetSurfaceReady(instance_, true);
}

void TalvorPlayer::hideEvent(QHideEvent* event) {
  SetSurfaceReady(instance_, false);
  QWidget::hideEvent(event);
}

bool TalvorPlayer::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) {
    UpdatePaintOnScreen();
    ObserveTopLevelWindow();
    UpdateClientSize();
  }
  return QWidget::event(event);
}

// Under X, a view that is a window of its own is covered whole by its video
// window and draws nothing through Qt, so it paints "on screen" (with no
// paint engine: there is nothing to paint): Qt then keeps no backing store
// image for the window, a window-sized image shared with the X server that
// nothing would ever be drawn into. Inside another window the view paints
// into that window's store like any widget; elsewhere than X (Wayland shows
// a window only once its own surface has been drawn) as well.
void TalvorPlayer::UpdatePaintOnScreen() {
  setAttribute(Qt::WA_PaintOnScreen,
               isWindow() && QGuiApplication::platformName() == QLatin1String("xcb"));
}

QPaintEngine* TalvorPlayer::paintEngine() const {
  return testAttribute(Qt::WA_PaintOnScreen) ? nullptr : QWidget::paintEngine();
}

// Watches the top-level window for its closing; the old one is let go.
void TalvorPlayer::ObserveTopLevelWindow() {
  QWidget* top = window();
  if (top == observed_window_) {
    return;
  }
  if (observed_window_ != nullptr) {
    observed_window_->removeEventFilter(this);
  }
  observed_window_ = top;
  observed_window_->installEventFilter(this);
}

bool TalvorPlayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == video_window_) {
    if (event->type() == QEvent::PlatformSurface) {
      const auto kind = static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType();
      if (kind == QPlatformSurfaceEvent::SurfaceCreated) {
        OnSurfaceCreated();
      }
    } else if (IsMouseEvent(event->type()) || event->type() == QEvent::Wheel) {
      ForwardMouseEvent(event);
      return true;
    }
  } else if (watched == observed_window_ && event->type() == QEvent::Close) {
    AbortSurface(instance_);
  }
  return QWidget::eventFilter(watched, event);
}

// Clicks on the video reach this view, and its parents when it ignores them,
// as they would on a plain widget.
void TalvorPlayer::ForwardMouseEvent(QEvent* event) {
  const auto* pointer = static_cast<QSinglePointEvent*>(event);
  const QPointF local = QPointF(container_->mapTo(this, QPoint(0, 0))) + pointer->position();
  if (event->type() == QEvent::Wheel) {
    // Qt passes a sent wheel event to no parent, so walk up as it does for
    // the system's.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    QPointF position = local;
    for (QWidget* target = this; target != nullptr; target = target->parentWidget()) {
      QWheelEvent copy(position, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                       wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                       wheel->source(), wheel->pointingDevice());
      QCoreApplication::sendEvent(target, &copy);
      if (copy.isAccepted() || target->isWindow() ||
          target->testAttribute(Qt::WA_NoMousePropagation)) {
        return;
      }
      position += target->pos();
    }
    return;
  }
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPointF scene = QPointF(mapTo(window(), QPoint(0, 0))) + local;
  QMouseEvent copy(mouse->type(), local, scene, mouse->globalPosition(), mouse->button(),
                   mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
  QCoreApplication::sendEvent(this, &copy);
}

// The native window is about to go (the view moved to another top-level
// window, or is being torn down): every engine thread ends first, since the
// video render draws into that window.
void TalvorPlayer::OnSurfaceAboutToBeDestroyed() {
  if (instance_ == nullptr || instance_->pull_stream == nullptr) {
    return;
  }
  resume_playing_ = instance_->playing;
  DestroyEngine(instance_);
  instance_->playing = false;
  engine_suspended_ = true;
}

// A new native window: build the engine again and carry on where it was.
void TalvorPlayer::OnSurfaceCreated() {
  if (!engine_suspended_ || instance_ == nullptr) {
    return;
  }
  engine_suspended_ = false;
  instance_->last_state = 0;
  if (!CreateEngine(instance_)) {
    return;
  }
  if (!AttachVideoWindow(instance_, video_window_)) {
    DestroyEngine(instance_);
    return;
  }
  UpdateClientSize();
  uint16_t applied = 0;
  if (SetRenderVolume(instance_, volume_, &applied)) {
    volume_ = applied;
  }
  SetRenderMute(instance_, muted_);
  if (resume_playing_) {
    play();
  }
}
